// Headless Chromium driven by puppeteer-core, on the web page served from
// 127.0.0.1 at a free port, each browser with a fresh profile.
'use strict';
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
    async close() {
      await browser.close();
      server.s.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Polls fn in the page until it gives something truthy.
async function until(page, fn, arg, timeout = 30000) {
  const handle = await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  return handle.jsonValue();
}

module.exports = { startBrowser, until };
