// Headless Chromium driven by puppeteer-core, on the web page served from
// 127.0.0.1 at a free port, each browser with a fresh profile.
'use strict';
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('../node/node_modules/puppeteer-core');
const { serve } = require('../../web/serve.js');

// CHROMIUM names the browser, or the first of Debian's names on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

async function startBrowser(webDir) {
  const server = await new Promise((resolve) => {
    const s = serve(webDir, 0, (port) => resolve({ s, port }));
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // The tone may start without a gesture: a test looks at it before any key.
    '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                          ignoreDefaultArgs: ['--enable-automation'] });
  return {
    browser,
    url: (query) => `http://127.0.0.1:${server.port}/?${new URLSearchParams(query)}`,
    origin: `http://127.0.0.1:${server.port}`,
    // The network taken away: the server closes, and with it every
    // connection it held.
    stopServing() {
      if (server.s.listening) server.s.close();
      server.s.closeAllConnections();
    },
    async close() {
      await browser.close();
      if (server.s.listening) server.s.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new page of target (the browser, or a context of it) at the viewport,
// with the errors it throws gathered in page.errors; before(page) runs first,
// and the page loads url when one is given.
async function openPage(target, url, viewport = { width: 1000, height: 800 }, before = null) {
  const page = await target.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(viewport);
  if (before) await before(page);
  if (url) await page.goto(url);
  return page;
}

// Polls fn in the page until it gives something truthy.
async function until(page, fn, arg, timeout = 30000) {
  const handle = await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  return handle.jsonValue();
}

// The canvas's RGBA pixels.
const canvasPixels = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return btoa(s);
}).then((b64) => new Uint8Array(Buffer.from(b64, 'base64')));

// The first pixel where the browser's picture and the native PNG differ, or
// null when they are the same.
function firstDifference(rgba, png) {
  assert.equal(png.width * png.height * 4, rgba.length);
  for (let i = 0; i < rgba.length; ++i) {
    if (rgba[i] !== png.rgba[i]) {
      const p = i >> 2;
      return { x: p % png.width, y: Math.floor(p / png.width),
               browser: Array.from(rgba.subarray(p * 4, p * 4 + 3)), native: Array.from(png.rgba.subarray(p * 4, p * 4 + 3)) };
    }
  }
  return null;
}

// The keys of a voyage file in the order they were read, without the waits
// between them; and how many passes went by without a key.
function keysOf(voyage) {
  const body = voyage.slice(voyage.indexOf('\nkeys\n') + 6, voyage.lastIndexOf('end\n'));
  let waits = 0;
  const keys = body.replace(/\{wait (\d+)\}/g, (_, n) => { waits += Number(n); return ''; }).replace(/\n/g, '');
  return { keys, waits };
}

// Clicks a button that saves the voyage and gives what it offered, taken
// from the link it follows (a browser lets a page download only one file
// without asking).
async function offered(page, button, press = (p, b) => p.click(b)) {
  // The link's catcher is in place before the button is pressed: an
  // evaluation may reach the page after a key sent later.
  await page.evaluate(() => {
    window.veskoTestOffered = new Promise((resolve) => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        HTMLAnchorElement.prototype.click = click;
        fetch(this.href).then((r) => r.text()).then((text) => resolve({ name: this.download, text }));
      };
    });
  });
  await press(page, button);
  return page.evaluate(() => window.veskoTestOffered);
}

// vesko headless in dir, finding the bundled sceneries by name as an
// installed vesko does.
function nativeVesko(nativeDir, dir, args) {
  return execFileSync(path.join(nativeDir, 'vesko'), ['--headless', ...args], {
    cwd: dir, encoding: 'utf8', env: { ...process.env, VESKO_SCENERY_PATH: path.join(__dirname, '../../sceneries') },
  });
}

module.exports = { startBrowser, openPage, until, canvasPixels, firstDifference, keysOf, offered, nativeVesko };
