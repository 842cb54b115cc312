// Reads the palette PNG files vesko writes (8-bit indices, any filter) into
// RGBA, to set them beside a canvas.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function readPng(file) {
  const buf = fs.readFileSync(file);
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG`);
  let width = 0, height = 0, palette = null;
  const idat = [];
  for (let at = 8; at < buf.length;) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error(`${file}: not an 8-bit palette PNG`);
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const index = new Uint8Array(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? index[y * width + x - 1] : 0;
      const b = y > 0 ? index[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? index[(y - 1) * width + x - 1] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      index[y * width + x] = (raw[y * stride + 1 + x] + p) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < index.length; ++i) {
    rgba.set([palette[3 * index[i]], palette[3 * index[i] + 1], palette[3 * index[i] + 2], 255], 4 * i);
  }
  return { width, height, rgba };
}

module.exports = { readPng };
