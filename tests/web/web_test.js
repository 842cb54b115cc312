// The WebAssembly build set beside the native one: a long voyage under node,
// the web page in headless Chromium.
//   node tests/web/web_test.js NATIVE_BUILD_DIR WEB_BUILD_DIR
// VESKO_WEB_LOOK=DIR also saves what the browser showed, for a person to see.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { readPng } = require('./png.js');
const { startBrowser, until, canvasPixels, firstDifference } = require('./browser.js');

const source = path.resolve(__dirname, '../..');
const nativeDir = path.resolve(process.argv[2] || process.env.VESKO_NATIVE_BUILD || 'build');
const webDir = path.resolve(process.argv[3] || process.env.VESKO_WEB_BUILD || 'build-web');
const look = process.env.VESKO_WEB_LOOK;

// The native headless run of the same voyage, its shots and end screenshot
// in a directory of its own.
function sailNatively(query) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-native-'));
  const args = ['--headless', '--seed', query.seed, '--keys', query.keys, '--screenshot', 'end.png'];
  if (query.notitle === '1') args.push('--no-title');
  if (query.scenery) args.push(query.scenery, query.x, query.y);
  execFileSync(path.join(nativeDir, 'vesko'), args, {
    cwd: dir, env: { ...process.env, VESKO_SCENERY_PATH: path.join(source, 'sceneries') },
  });
  return dir;
}

test('2000 passes with the sea state on: the same voyage and the same pages natively and in WebAssembly', () => {
  // Sea state, heading wander and drifting visibility draw random numbers
  // every pass; engine, sails and rudder keep the boat moving and turning.
  const args = [path.join(source, 'sceneries', 'NED'), '158.7', '214.51', '7',
                'cKV)))s{wait 700}m{wait 600},,{wait 700}{esc}'];
  const opts = { encoding: 'utf8', maxBuffer: 64 << 20 };
  // Each build writes its frames and sound log through the recorders every
  // host shares.
  const recorded = (name) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `vesko-${name}-`));
    return [path.join(dir, 'frames'), path.join(dir, 'sound.log')];
  };
  const [nativeFrames, nativeSound] = recorded('native'), [wasmFrames, wasmSound] = recorded('wasm');
  fs.mkdirSync(nativeFrames);
  fs.mkdirSync(wasmFrames);
  const native = execFileSync(path.join(nativeDir, 'tests', 'web', 'voyage_pages'),
                              [...args, nativeFrames, nativeSound], opts);
  const wasm = execFileSync(process.execPath, [path.join(webDir, 'voyage_pages.js'), ...args, wasmFrames, wasmSound],
                            opts);
  const count = (text, event) => text.split('\n').filter((l) => l.includes(`"event": "${event}"`)).length;
  assert.ok(count(native, 'pass') >= 2000, `${count(native, 'pass')} passes`);
  assert.ok(count(native, 'page') > 2000);
  const a = native.split('\n'), b = wasm.split('\n');
  const first = a.findIndex((line, i) => line !== b[i]);
  assert.equal(first, -1, `line ${first + 1} differs:\n native ${a[first]}\n wasm   ${b[first]}`);
  assert.equal(a.length, b.length);
  const frames = fs.readdirSync(nativeFrames).sort();
  assert.equal(frames.length, count(native, 'page'));
  assert.deepEqual(fs.readdirSync(wasmFrames).sort(), frames);
  for (const f of frames)
    assert.ok(fs.readFileSync(path.join(nativeFrames, f)).equals(fs.readFileSync(path.join(wasmFrames, f))), f);
  const tones = fs.readFileSync(nativeSound, 'utf8');
  assert.match(tones, /^\d+ \d+$/m, 'the engine sounded');
  assert.equal(fs.readFileSync(wasmSound, 'utf8'), tones);
});

let web;
test.before(async () => { web = await startBrowser(webDir); });
test.after(async () => { if (web) await web.close(); });

async function open(query, viewport = { width: 1000, height: 800 }) {
  const page = await web.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport(viewport);
  await page.goto(web.url(query));
  page.errors = errors;
  return page;
}

const shotPixels = (page, name) => page.evaluate((n) => {
  const data = window.vesko.shots[n];
  if (!data) return null;
  let s = '';
  for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return btoa(s);
}, name).then((b64) => b64 && new Uint8Array(Buffer.from(b64, 'base64')));

// Each voyage's shots, then its last picture, must be the native run's
// pixel for pixel.
const voyages = [
  { what: 'title screen, the question and the dimension dialog, then sailing',
    query: { scenery: 'FJORD', x: '16', y: '18', seed: '3',
             keys: '{shot title.png}x{shot question.png}j10{enter}2000{enter}1.5{enter}0.4{enter}30{enter}35{enter}' +
                   '{shot dialog.png}x{wait 1}{shot sailing.png}{esc}' },
    shots: ['title.png', 'question.png', 'dialog.png', 'sailing.png'] },
  { what: 'sailing ahead with the deck, abeam, a radio-bearing mark, the map and the help page',
    query: { seed: '7', notitle: '1',
             keys: 's)))z)){wait 2}{shot ahead.png}6{wait 1}{shot abeam.png}8g{wait 1}r5{shot bearing.png}' +
                   ' {shot map.png} {wait 1}{f1}{shot help.png}.{wait 1}{esc}' },
    shots: ['ahead.png', 'abeam.png', 'bearing.png', 'map.png', 'help.png'] },
];

for (const v of voyages) {
  test(`the canvas is the native picture: ${v.what}`, async () => {
    const native = sailNatively(v.query);
    const page = await open(v.query);
    assert.equal(await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, 60000),
                 '0', 'the voyage ends with status 0');
    for (const name of [...v.shots, 'end.png']) {
      const pixels = name === 'end.png' ? await canvasPixels(page) : await shotPixels(page, name);
      assert.ok(pixels, `the page took the shot ${name}`);
      const diff = firstDifference(pixels, readPng(path.join(native, name)));
      assert.equal(diff, null, `${name} differs: ${JSON.stringify(diff)}`);
    }
    if (look) await page.screenshot({ path: path.join(look, `voyage-${v.query.seed}.png`) });
    assert.deepEqual(page.errors, []);
    await page.close();
    fs.rmSync(native, { recursive: true, force: true });
  });
}

const pixelAt = (page, x, y) => page.evaluate(([px, py]) =>
  Array.from(document.getElementById('screen').getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), [x, y]);
const sky = [0x55, 0x55, 0xff];
const black = [0, 0, 0];

test('typed keys act on the picture without scrolling the page; the tone follows the engine; Escape ends in order', async () => {
  // A small window, so that the page could scroll.
  const page = await open({ seed: '7', notitle: '1' }, { width: 700, height: 400 });
  await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
  await until(page, ([x, y]) => document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data[2] === 0xff, [320, 30]);
  assert.deepEqual(await pixelAt(page, 320, 30), sky, 'the view shows the sky');

  const scrolled = await page.evaluate(() => window.scrollY);
  await page.keyboard.press('Space');  // the map: its window is black
  await until(page, ([x, y]) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data;
    return d[0] === 0 && d[1] === 0 && d[2] === 0;
  }, [320, 30]);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');  // back to the view
  await until(page, ([x, y]) => document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data[2] === 0xff, [320, 30]);
  assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'no key scrolled the page');
  assert.equal(scrolled, 0, 'the start did not scroll the page');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'Tab kept the focus');
  assert.notDeepEqual(await pixelAt(page, 320, 30), black);

  // Engine on at 600: 4 * (300 / 100 + 1) = 16 Hz is ignored by the speaker,
  // so the tone stays at 20 Hz.
  await page.keyboard.press('s');
  await until(page, () => { const t = window.vesko.tone(); return t.hz === 20 && t.gain > 0 && t.state === 'running'; });
  await new Promise((r) => setTimeout(r, 400));
  assert.deepEqual(await page.evaluate(() => [...new Set(window.vesko.sound.map((c) => c[1]))]), [20]);

  // Full power, 1200: 28 and 32 Hz on alternate ticks.
  const before = await page.evaluate(() => window.vesko.sound.length);
  await page.keyboard.press('m');
  await until(page, (n) => window.vesko.sound.length > n + 6, before);
  const fast = await page.evaluate((n) => window.vesko.sound.slice(n + 1).map((c) => c[1]), before);
  for (let i = 0; i + 1 < fast.length; ++i) assert.deepEqual([fast[i], fast[i + 1]].sort(), [28, 32], `${fast}`);
  // About 18.2 ticks a second.
  const ticks = await page.evaluate((n) => {
    const s = window.vesko.sound.slice(n + 1);
    return (s.length - 1) * 1000 / (s[s.length - 1][0] - s[0][0]);
  }, before);
  assert.ok(ticks > 15 && ticks < 21, `tick rate ${ticks} Hz`);

  await page.keyboard.press('x');  // silent from the next pass on
  await until(page, () => { const s = window.vesko.sound; return s[s.length - 1][1] === 0 && window.vesko.tone().gain === 0; });
  await page.keyboard.press('x');
  await until(page, () => { const t = window.vesko.tone(); return (t.hz === 28 || t.hz === 32) && t.gain > 0; });

  await page.keyboard.press('Escape');
  assert.equal(await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus)), '0');
  const end = await page.evaluate(() => window.vesko.sound.length);
  await new Promise((r) => setTimeout(r, 500));
  const after = await page.evaluate(() => ({ log: window.vesko.sound, tone: window.vesko.tone(),
    notice: document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent }));
  assert.equal(after.log.length, end, 'the tick stopped with the end');
  assert.equal(after.log[after.log.length - 1][1], 0);
  assert.equal(after.tone.gain, 0);
  assert.match(after.notice, /De reis is geëindigd/);
  assert.match(after.notice, /Opnieuw zeilen/);
  if (look) await page.screenshot({ path: path.join(look, 'ended.png') });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a voyage that cannot start says why', async () => {
  const cases = [
    { query: { seed: '70000' }, status: 2, says: /seed/ },
    { query: { scenery: 'NERGENS', x: '1', y: '2', seed: '1' }, status: 1, says: /NERGENS/ },
    { query: { seed: '1', keys: '{bogus}' }, status: 2, says: /keys/ },
    { query: { scenery: '--trace', seed: '1' }, status: 2, says: /scenery/ },
    // A linked replay: the file itself never travels in the address.
    { query: { replay: 'reis.txt' }, status: 2, says: /kies het reisbestand opnieuw/ },
  ];
  for (const c of cases) {
    const page = await open(c.query);
    const status = await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus));
    assert.equal(status, String(c.status), JSON.stringify(c.query));
    const notice = await page.evaluate(() => document.getElementById('notice').textContent);
    assert.match(notice, /De reis kon niet beginnen/);
    assert.match(notice, c.says);
    await page.close();
  }
});
