// web/serve.js, the page's static file server: a bad path of any kind is
// answered (400, 403 or 404) and the server stays up for the next page.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { serve } = require('../../web/serve.js');

function get(port, urlPath) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: urlPath }, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => resolve({ status: res.statusCode, body }));
    }).on('error', reject);
  });
}

test('bad paths are answered and the server stays up', { timeout: 20000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-serve-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<p>Vesko</p>\n');
  fs.writeFileSync(path.join(os.tmpdir(), 'vesko-serve-outside.txt'), 'outside\n');
  const server = await new Promise((resolve) => {
    const s = serve(dir, 0, (port) => resolve({ s, port }));
  });
  try {
    const cases = [
      ['/%00', 400],
      ['/index.html%00.png', 400],
      ['/a%0ab', 400],
      ['/%E0%A4%A', 400],
      ['/..%2fvesko-serve-outside.txt', 404],
      ['/%2e%2e/%2e%2e/etc/passwd', 404],
      ['/missing.js', 404],
      ['/' + 'x'.repeat(5000), 404],
    ];
    for (const [urlPath, status] of cases) {
      const r = await get(server.port, urlPath);
      assert.strictEqual(r.status, status, urlPath);
      assert.ok(!r.body.includes('outside'), urlPath);
      // Still up after every one of them.
      const home = await get(server.port, '/');
      assert.strictEqual(home.status, 200, `after ${urlPath}`);
      assert.strictEqual(home.body, '<p>Vesko</p>\n');
    }
  } finally {
    server.s.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
