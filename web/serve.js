#!/usr/bin/env node
// A static file server for the web page, on 127.0.0.1 only:
//   node web/serve.js DIR [PORT]      (PORT 0: a free one; the address is printed)
// It sends what a host of the page should: the right types (application/wasm
// above all), FILE.br or FILE.gz in place of FILE to a browser that takes it
// (the build writes them beside each file), and an ETag, so that a page
// asked for again (the service worker's check for a new version) costs a
// 304 and no body.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json; charset=utf-8', '.txt': 'text/plain; charset=utf-8',
};
const encodings = [['br', '.br'], ['gzip', '.gz']];

// The encodings the request takes ("br;q=0" takes none).
function accepted(header) {
  const taken = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...rest] = part.trim().split(';');
    const q = rest.map((r) => r.trim()).find((r) => r.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) taken.add(name.trim().toLowerCase());
  }
  return taken;
}

function serve(dir, port, onListening) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    // A NUL byte (or any control character) names no file: the file system
    // calls would throw on it and end the server for every page.
    if (/[\x00-\x1f\x7f]/.test(name)) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    // Nothing outside the directory, whatever the path says.
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    // Whatever else a path holds that the file system refuses is a bad
    // request, never the end of the server.
    try {
      fs.stat(file, answer);
    } catch {
      res.writeHead(400).end();
    }
    function answer(err, stat) {
      if (err || !stat.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
      };
      // A compressed copy counts only when it is as new as its file.
      const taken = accepted(req.headers['accept-encoding']);
      let body = file, encoding = null;
      for (const [e, ext] of encodings) {
        if (!taken.has(e)) continue;
        try {
          if (fs.statSync(file + ext).mtimeMs >= stat.mtimeMs) {
            body = file + ext;
            encoding = e;
            break;
          }
        } catch { /* none */ }
      }
      if (fs.existsSync(file + '.gz') || fs.existsSync(file + '.br')) headers.Vary = 'Accept-Encoding';
      headers.ETag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}${encoding ? '-' + encoding : ''}"`;
      if (req.headers['if-none-match'] === headers.ETag) {
        res.writeHead(304, headers).end();
        return;
      }
      fs.readFile(body, (err2, data) => {
        if (err2) {
          res.writeHead(500).end();
          return;
        }
        if (encoding) headers['Content-Encoding'] = encoding;
        headers['Content-Length'] = data.length;
        res.writeHead(200, headers);
        res.end(req.method === 'HEAD' ? undefined : data);
      });
    }
  });
  server.listen(port, '127.0.0.1', () => onListening(server.address().port));
  return server;
}

module.exports = { serve };

if (require.main === module) {
  const dir = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] || 8000);
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve: ${dir}/index.html is missing; run make web first`);
    process.exit(1);
  }
  serve(dir, port, (p) => console.log(`Vesko: http://127.0.0.1:${p}/`));
}
