#!/usr/bin/env node
// A static file server for the web page, on 127.0.0.1 only:
//   node web/serve.js DIR [PORT]      (PORT 0: a free one; the address is printed)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
};

function serve(dir, port, onListening) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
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
    const answer = (err, data) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache' });
      res.end(req.method === 'HEAD' ? undefined : data);
    };
    // Whatever else a path holds that the file system refuses is a bad
    // request, never the end of the server.
    try {
      fs.readFile(file, answer);
    } catch {
      res.writeHead(400).end();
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
