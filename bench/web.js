// The web page's figures in headless Chromium:
//   node bench/web.js [WEB_BUILD_DIR] [SECONDS]      (defaults: build-web, 60)
// the sizes of what a visitor loads (as sent, and gzipped), load to the
// title screen on the loopback and over a slow mobile link, and the CPU the
// page's renderer process takes over SECONDS each on the title screen,
// paused and sailing at full power with the sea state on.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { startBrowser, until } = require('../tests/web/browser.js');

const webDir = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 60);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The link of a slow mobile connection: 1.6 Mbit/s down, 750 kbit/s up,
// 150 ms latency.
const slowLink = { offline: false, download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150 };

(async () => {
  const kb = (n) => (n / 1024).toFixed(0) + ' KiB';
  for (const name of ['index.html', 'page.js', 'page.css', 'vesko.js', 'vesko.wasm']) {
    const file = path.join(webDir, name);
    if (!fs.existsSync(file)) continue;
    const bytes = fs.readFileSync(file);
    const sent = ['.br', '.gz'].map((e) => file + e).find((f) => fs.existsSync(f));
    console.log(`${name} ${kb(bytes.length)}, gzipped ${kb(zlib.gzipSync(bytes, { level: 9 }).length)}` +
                (sent ? `, served as ${path.basename(sent)} ${kb(fs.statSync(sent).size)}` : ''));
  }

  // Load to the title screen: from the start of navigation to the first
  // picture that is not black, each load in a fresh browser (no cache).
  const load = async (link, n) => {
    const loads = [];
    for (let i = 0; i < n; ++i) {
      const web = await startBrowser(webDir);
      try {
        const page = await web.browser.newPage();
        if (link) await page.emulateNetworkConditions(link);
        await page.goto(web.url({ seed: '1' }));
        loads.push(await until(page, () => window.vesko.firstPicture, null, 60000));
      } finally {
        await web.close();
      }
    }
    return `median ${median(loads).toFixed(0)} ms, fastest ${Math.min(...loads).toFixed(0)} ms (${n} loads)`;
  };
  console.log(`load to the title screen from 127.0.0.1: ${await load(null, 5)}`);
  console.log(`load to the title screen over 1.6 Mbit/s, 150 ms: ${await load(slowLink, 5)}`);

  // The CPU time of every renderer process (Chromium's own count, all
  // threads: script, painting, compositing, the tone) against the wall
  // clock, one page open in a browser of its own, from 40 s after it is
  // ready: Chromium does some work of its own about half a minute after a
  // page opens (a blank page shows it too), which the blank page's figure
  // measures as the floor.
  const cpu = async (what, query, ready) => {
    const web = await startBrowser(webDir);
    try {
      for (const p of await web.browser.pages()) await p.close();
      const page = await web.browser.newPage();
      if (query) {
        await page.goto(web.url(query));
        await until(page, ready);
      }
      await sleep(40000);
      const session = await web.browser.target().createCDPSession();
      const sample = async () => {
        const { processInfo } = await session.send('SystemInfo.getProcessInfo');
        return {
          cpu: processInfo.filter((p) => p.type === 'renderer').reduce((s, p) => s + p.cpuTime, 0),
          at: process.hrtime.bigint(),
          task: (await page.metrics()).TaskDuration,
          state: await page.evaluate(() => (window.vesko ? { pictures: window.vesko.pictures, changes: window.vesko.sound.length }
                                                         : { pictures: 0, changes: 0 })),
        };
      };
      const a = await sample();
      await sleep(seconds * 1000);
      const b = await sample();
      const wall = Number(b.at - a.at) / 1e9;
      const pct = (v) => (100 * v / wall).toFixed(2) + ' %';
      console.log(`${what}, ${wall.toFixed(1)} s: renderer ${pct(b.cpu - a.cpu)} of a core (main thread's tasks ` +
                  `${pct(b.task - a.task)}); ${((b.state.pictures - a.state.pictures) / wall).toFixed(3)} pictures/s, ` +
                  `${((b.state.changes - a.state.changes) / wall).toFixed(2)} tone changes/s`);
    } finally {
      await web.close();
    }
  };
  const started = () => window.vesko.running && window.vesko.firstPicture !== null;
  await cpu('a blank page', null, null);
  await cpu('waiting on the title screen', { seed: '1' }, started);
  await cpu('paused (engine off)', { seed: '7', notitle: '1', keys: 'p' }, started);
  await cpu('sailing (NED, sea state on, engine at full power)', { seed: '7', notitle: '1', keys: 'cKV)))sm' },
            () => window.vesko.running && window.vesko.sound.length > 2);
})().catch((e) => { console.error(e); process.exit(1); });
