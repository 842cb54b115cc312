// Voyage files and the web page: a voyage sailed in the page replays
// natively to the page's picture, one recorded natively replays in the page
// at the real pace, and a file that cannot be sailed exactly is refused.
//   VESKO_NATIVE_BUILD=build VESKO_WEB_BUILD=build-web node tests/web/voyage_test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { readPng } = require('./png.js');
const { startBrowser, openPage, until, canvasPixels, firstDifference, keysOf, offered, nativeVesko } = require('./browser.js');

const nativeDir = path.resolve(process.env.VESKO_NATIVE_BUILD || 'build');
const webDir = path.resolve(process.env.VESKO_WEB_BUILD || 'build-web');
const look = process.env.VESKO_WEB_LOOK;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const scratch = () => fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-voyage-'));

const vesko = (dir, args) => nativeVesko(nativeDir, dir, args);

let web;
test.before(async () => { web = await startBrowser(webDir); });
test.after(async () => { if (web) await web.close(); });

const open = (query) => openPage(web.browser, web.url(query));

// Opens the page, chooses the voyage file to replay and waits until the
// page has loaded again to sail it.
async function replayInPage(file) {
  const page = await open({});
  const input = await page.$('#replay');
  await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
  return page;
}

const ended = (page, timeout = 60000) =>
  until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, timeout);
const voyageOf = (page) => page.evaluate(() => window.vesko.voyage());

// The page's last picture is the native screenshot of the same voyage.
async function assertSamePicture(page, png, what) {
  const diff = firstDifference(await canvasPixels(page), readPng(png));
  assert.equal(diff, null, `${what}: ${JSON.stringify(diff)}`);
}

// Clicks a button that saves the voyage and gives the file the browser
// downloaded.
async function download(page, dir, button) {
  await page.click(button);
  const name = path.join(dir, 'voyage-NED-7.txt');
  for (let i = 0; i < 100 && !fs.existsSync(name); ++i) await sleep(50);
  return fs.readFileSync(name, 'latin1');
}

test('a voyage sailed in the page is saved as vesko --record writes it and replays natively to the same picture', async () => {
  const dir = scratch();
  await web.browser.defaultBrowserContext().setDownloadBehavior({ policy: 'allow', downloadPath: dir });
  const page = await open({ seed: '7', notitle: '1' });
  await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
  // Rudder, trim, the map with a zoom, a radio bearing: keys at uneven
  // moments, some within one pass, some passes apart; the voyage saved on
  // the way, and the keys after it still the program's.
  const strokes = [['s', 300], [')', 150], [')', 700], ['.', 1100], ['>', 150], [']', 500], ['z', 900],
                   ['(', 100], ['save', 500], ['Space', 600], ['+', 400], ['Space', 300], ['r', 900], ['5', 300],
                   ['Escape', 2200]];
  await page.evaluate(() => {
    window.saves = 0;
    document.getElementById('save').addEventListener('click', () => ++window.saves);
  });
  let midway;
  for (const [key, ms] of strokes) {
    await sleep(ms);
    if (key === 'save') midway = await offered(page, '#save');
    else await page.keyboard.press(key);
  }
  assert.equal(await ended(page), '0');

  // The button at the end gives the file the page recorded.
  const saved = await download(page, dir, '#save-end');
  assert.equal(saved, await voyageOf(page));
  assert.match(saved, /^vesko-voyage 1\nversion \S+\nscenery NED\nscenery-hash [0-9a-f]{16}\nstart 158\.7 214\.51\nseed 7\ntitle no\nkeys\n/);
  const { keys, waits } = keysOf(saved);
  assert.equal(keys, 's)).>]z({space}+{space}r5{esc}', 'every key, in the order typed');
  assert.ok(waits >= 5, `${waits} passes without a key`);
  assert.equal(await page.evaluate(() => window.saves), 1, 'no key pressed the button again');

  // Replayed natively and recorded again: the same file, the same picture.
  fs.writeFileSync(path.join(dir, 'page.txt'), saved, 'latin1');
  vesko(dir, ['--replay', 'page.txt', '--record', 'again.txt', '--screenshot', 'end.png']);
  assert.equal(fs.readFileSync(path.join(dir, 'again.txt'), 'latin1'), saved);
  await assertSamePicture(page, path.join(dir, 'end.png'), 'the native replay of the page\'s voyage');

  // Saved on the way, it is a whole voyage of the keys read until then.
  assert.equal(midway.name, 'voyage-NED-7.txt');
  assert.match(midway.text, /\nend\n$/);
  const before = keysOf(midway.text).keys;
  assert.ok(before.startsWith('s)).') && keys.startsWith(before) && before.length < keys.length, before);
  fs.writeFileSync(path.join(dir, 'midway.txt'), midway.text, 'latin1');
  vesko(dir, ['--replay', 'midway.txt']);
  if (look) await page.screenshot({ path: path.join(look, 'sailed.png') });
  assert.deepEqual(page.errors, []);
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a voyage with the title screen and the clock\'s seed keeps both in its file', async () => {
  const dir = scratch();
  const page = await open({ scenery: 'FJORD' });
  await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
  // The title, the question (no own dimensions), a pass of sailing.
  for (const key of ['x', 'n', 's', 'Escape']) {
    await sleep(500);
    await page.keyboard.press(key);
  }
  assert.equal(await ended(page), '0');
  const voyage = await voyageOf(page);
  assert.match(voyage, /\nscenery FJORD\n[^]*\nstart 16 18\nseed \d+\ntitle yes\n/);
  assert.equal(keysOf(voyage).keys, 'xns{esc}');
  fs.writeFileSync(path.join(dir, 'title.txt'), voyage, 'latin1');
  vesko(dir, ['--replay', 'title.txt', '--screenshot', 'end.png']);
  await assertSamePicture(page, path.join(dir, 'end.png'), 'the native replay of the voyage with the title');
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a voyage recorded natively replays in the page at the real pace, deaf to typed keys, to the native picture', async () => {
  const dir = scratch();
  vesko(dir, ['--record', 'native.txt', '--screenshot', 'end.png', '--seed', '3', '--no-title',
              '--keys', 's)){wait 2}.r2{wait 1} +{space}{wait 1}<{esc}', 'EILAND', '7', '17']);
  const recorded = fs.readFileSync(path.join(dir, 'native.txt'), 'latin1');
  const page = await replayInPage(path.join(dir, 'native.txt'));
  await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
  const started = Date.now();
  // Typed while the voyage replays: none of these may reach the program.
  for (const key of [',', 'x', 'Space', 'p']) {
    await sleep(400);
    await page.keyboard.press(key);
  }
  assert.equal(await ended(page), '0');
  // Six full passes of a second each, and the bearing's hold of two.
  assert.ok(Date.now() - started > 5000, `replayed in ${Date.now() - started} ms`);
  await assertSamePicture(page, path.join(dir, 'end.png'), 'the replay in the page');
  // The page recorded what it sailed: the same voyage, byte for byte.
  assert.equal(await voyageOf(page), recorded);
  if (look) await page.screenshot({ path: path.join(look, 'replayed.png') });
  assert.deepEqual(page.errors, []);
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('Escape ends a replay in the page at once; after a voyage\'s end the keyboard sails on, and the page records it', async () => {
  const dir = scratch();
  vesko(dir, ['--record', 'long.txt', '--seed', '5', '--no-title', '--keys', 's{wait 40}{esc}']);
  vesko(dir, ['--record', 'short.txt', '--seed', '5', '--no-title', '--keys', 's){wait 2}']);

  const stopped = async () => {
    const page = await replayInPage(path.join(dir, 'long.txt'));
    await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
    await sleep(1500);
    await page.keyboard.press(',');
    await sleep(600);
    const before = Date.now();
    await page.keyboard.press('Escape');
    assert.equal(await ended(page), '0');
    assert.ok(Date.now() - before < 2000, `Escape took ${Date.now() - before} ms`);
    const voyage = await voyageOf(page);
    const { keys, waits } = keysOf(voyage);
    assert.equal(keys, 's', 'neither the typed key nor Escape was read');
    assert.ok(waits >= 1 && waits < 10, `${waits} passes`);
    await page.close();
  };

  const sailedOn = async () => {
    const page = await replayInPage(path.join(dir, 'short.txt'));
    await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
    // Typed while the voyage replays: dropped, not kept for the keyboard's turn.
    await page.keyboard.press(',');
    await until(page, () => window.vesko.replayOver, null, 20000);
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), /Afgespeeld: vaar verder/);
    await page.keyboard.press('.');
    await sleep(1200);
    await page.keyboard.press('Escape');
    assert.equal(await ended(page), '0');
    const voyage = await voyageOf(page);
    const { keys, waits } = keysOf(voyage);
    assert.equal(keys, 's).{esc}');
    assert.ok(waits > 2, `${waits} passes: the voyage's two and the keyboard's`);
    fs.writeFileSync(path.join(dir, 'on.txt'), voyage, 'latin1');
    vesko(dir, ['--replay', 'on.txt', '--screenshot', 'on.png']);
    await assertSamePicture(page, path.join(dir, 'on.png'), 'the native replay of the voyage sailed on');
    assert.deepEqual(page.errors, []);
    await page.close();
  };
  await Promise.all([stopped(), sailedOn()]);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a voyage file that cannot be sailed exactly is refused with one line on the page, and nothing of it is played', async () => {
  const dir = scratch();
  vesko(dir, ['--record', 'good.txt', '--seed', '9', '--no-title', '--keys', 's{wait 2}{esc}', 'FJORD', '16', '18']);
  const good = fs.readFileSync(path.join(dir, 'good.txt'), 'latin1');
  const cases = [
    { what: 'cut short', text: good.slice(0, good.indexOf('end\n')), says: /cut short/ },
    { what: 'an edited key line', text: good.replace('\ns\n', '\n{bogus}\n'), says: /line 9/ },
    { what: 'another version', text: good.replace(/^version .*$/m, 'version 0.9'), says: /recorded by vesko 0\.9/ },
    { what: 'another scenery\'s bytes', text: good.replace(/^scenery-hash .*$/m, 'scenery-hash 0123456789abcdef'),
      says: /another scenery FJORD/ },
    { what: 'a scenery the page does not hold', text: good.replace(/^scenery .*$/m, 'scenery MIJNMEER'), says: /MIJNMEER/,
      other: true },
    { what: 'no voyage at all', text: '\x89PNG\r\n', says: /not a voyage file/ },
  ];
  await Promise.all(cases.map(async (c, i) => {
    const file = path.join(dir, `case${i}.txt`);
    fs.writeFileSync(file, c.text, 'latin1');
    const page = await replayInPage(file);
    assert.equal(await ended(page), '1', c.what);
    const seen = await page.evaluate(() => ({
      errors: window.vesko.errors, pictures: window.vesko.pictures, voyage: window.vesko.voyage(),
      notice: document.getElementById('notice').textContent, save: document.getElementById('save').hidden,
    }));
    assert.equal(seen.errors.length, 1, `${c.what}: ${JSON.stringify(seen.errors)}`);
    // The line names the file the user chose (a missing scenery names the scenery).
    if (!c.other) assert.match(seen.errors[0], new RegExp(`^vesko: case${i}\\.txt: `), c.what);
    assert.match(seen.errors[0], c.says, c.what);
    assert.match(seen.notice, /De reis kon niet afgespeeld worden/, c.what);
    assert.equal(seen.pictures, 0, `${c.what}: nothing shown`);
    assert.equal(seen.voyage, null, `${c.what}: nothing recorded`);
    assert.equal(seen.save, true, `${c.what}: nothing to save`);
    await page.close();
  }));
  fs.rmSync(dir, { recursive: true, force: true });
});
