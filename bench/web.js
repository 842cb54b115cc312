// The web page's figures in headless Chromium:
//   node bench/web.js [WEB_BUILD_DIR] [SAIL_SECONDS]      (defaults: build-web, 30)
// the .wasm size (and gzipped), load to the title screen, and the CPU share
// of the tab while sailing at full power with the sea state on.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { startBrowser, until } = require('../tests/web/browser.js');

const webDir = path.resolve(process.argv[2] || 'build-web');
const sailSeconds = Number(process.argv[3] || 30);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

(async () => {
  const wasm = fs.readFileSync(path.join(webDir, 'vesko.wasm'));
  const js = fs.readFileSync(path.join(webDir, 'vesko.js'));
  const kb = (n) => (n / 1024).toFixed(0) + ' KiB';
  console.log(`vesko.wasm ${kb(wasm.length)}, gzipped ${kb(zlib.gzipSync(wasm, { level: 9 }).length)}; ` +
              `vesko.js (sceneries packed in) ${kb(js.length)}, gzipped ${kb(zlib.gzipSync(js, { level: 9 }).length)}`);

  const web = await startBrowser(webDir);
  try {
    // Load to the title screen: from the start of navigation to the first
    // picture that is not black, each load in a fresh page.
    const loads = [];
    for (let i = 0; i < 9; ++i) {
      const page = await web.browser.newPage();
      await page.goto(web.url({ seed: '1' }));
      loads.push(await until(page, () => window.vesko.firstPicture));
      await page.close();
    }
    console.log(`load to the title screen: median ${median(loads).toFixed(0)} ms, ` +
                `fastest ${Math.min(...loads).toFixed(0)} ms (9 loads)`);

    // Sailing: the tab's main-thread task time against the wall clock, and
    // the pace of passes and ticks over the same time.
    const page = await web.browser.newPage();
    await page.goto(web.url({ seed: '7', notitle: '1', keys: 'cKV)))sm' }));
    await until(page, () => window.vesko.running && window.vesko.sound.length > 2);
    await new Promise((r) => setTimeout(r, 2000));
    const sample = async () => ({
      task: (await page.metrics()).TaskDuration,
      at: process.hrtime.bigint(),
      state: await page.evaluate(() => ({ pictures: window.vesko.pictures, changes: window.vesko.sound.length })),
    });
    const a = await sample();
    await new Promise((r) => setTimeout(r, sailSeconds * 1000));
    const b = await sample();
    const wall = Number(b.at - a.at) / 1e9;
    console.log(`sailing ${wall.toFixed(1)} s: the tab's main thread busy ${(100 * (b.task - a.task) / wall).toFixed(2)} % ` +
                `of a core; ${((b.state.pictures - a.state.pictures) / wall).toFixed(3)} pictures/s (one a pass), ` +
                `${((b.state.changes - a.state.changes) / wall).toFixed(2)} tone changes/s (one a tick, 18.21 due)`);
    await page.close();
  } finally {
    await web.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
