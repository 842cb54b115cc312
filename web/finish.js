#!/usr/bin/env node
// The last step of the web build, in the build directory beside vesko.js:
//   node web/finish.js BUILD_DIR SOURCE_WEB_DIR
// - the pictures the pictures tool drew (PGM, colour numbers as grey) become
//   palette PNGs: title.png, and the icons (icon-512.png is the 256 one with
//   every pixel doubled);
// - sw.js, the service worker, from its source with the list of the page's
//   files and a version taken from their bytes;
// - every file of the page that compresses gets a .gz and a .br beside it,
//   for a server that sends those as they are (web/serve.js does).
// The same inputs give the same bytes.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [dir, sourceDir] = process.argv.slice(2);
if (!dir || !sourceDir) {
  console.error('usage: finish.js BUILD_DIR SOURCE_WEB_DIR');
  process.exit(2);
}

// What a static host serves: the page works with exactly these (and sw.js).
const files = ['index.html', 'page.js', 'page.css', 'vesko.js', 'vesko.wasm', 'manifest.webmanifest',
  'race.js', 'mqtt.min.js', 'mqtt.LICENSE.md', 'title.png', 'icon-32.png', 'icon-180.png', 'icon-192.png', 'icon-512.png'];

// --- PGM to PNG ------------------------------------------------------------

function readPgm(file) {
  const buf = fs.readFileSync(file);
  // "P5", a comment "# palette RRGGBB x 16", width, height, 15, one blank.
  const head = buf.toString('latin1', 0, Math.min(buf.length, 512));
  const m = /^P5\n# palette((?: [0-9a-f]{6}){16})\n(\d+) (\d+)\n15\n/.exec(head);
  if (!m) throw new Error(`${file}: not a picture of the pictures tool`);
  const width = Number(m[2]), height = Number(m[3]);
  const pixels = buf.subarray(m[0].length);
  if (pixels.length !== width * height) throw new Error(`${file}: ${pixels.length} pixels for ${width} x ${height}`);
  const palette = Buffer.from(m[1].replace(/ /g, ''), 'hex');
  return { width, height, pixels, palette };
}

function doubled({ width, height, pixels, palette }) {
  const out = Buffer.alloc(width * height * 4);
  for (let y = 0; y < 2 * height; ++y)
    for (let x = 0; x < 2 * width; ++x) out[y * 2 * width + x] = pixels[(y >> 1) * width + (x >> 1)];
  return { width: 2 * width, height: 2 * height, pixels: out, palette };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

// An 8-bit palette PNG: a pixel's index is its colour number.
function png({ width, height, pixels, palette }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per index
  header[9] = 3;  // palette
  const rows = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; ++y) pixels.copy(rows, y * (width + 1) + 1, y * width, (y + 1) * width);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('PLTE', palette), chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.pgm')).sort()) {
  const picture = readPgm(path.join(dir, name));
  const base = name.slice(0, -4);
  if (base === 'icon-256') fs.writeFileSync(path.join(dir, 'icon-512.png'), png(doubled(picture)));
  else fs.writeFileSync(path.join(dir, base + '.png'), png(picture));
  fs.unlinkSync(path.join(dir, name));
}

// --- The service worker ----------------------------------------------------

const hash = crypto.createHash('sha256');
for (const name of files) {
  const bytes = fs.readFileSync(path.join(dir, name));  // a missing file ends the build here
  hash.update(`${name} ${bytes.length}\n`).update(bytes);
}
const worker = fs.readFileSync(path.join(sourceDir, 'sw.js'), 'utf8')
  .replace('@VERSION@', hash.digest('hex').slice(0, 16))
  .replace('@FILES@', JSON.stringify(files));
fs.writeFileSync(path.join(dir, 'sw.js'), worker);

// --- Compressed copies -------------------------------------------------------

for (const name of [...files, 'sw.js'].filter((n) => !n.endsWith('.png'))) {
  const file = path.join(dir, name);
  const bytes = fs.readFileSync(file);
  fs.writeFileSync(file + '.gz', zlib.gzipSync(bytes, { level: 9 }));
  fs.writeFileSync(file + '.br', zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
}
