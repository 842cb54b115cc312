// The page on a phone, a tablet and a touch laptop: a whole voyage sailed by
// taps alone (the title, the question, the dialog's keypad, then rudder,
// sheets, sails, engine, views, the map, help, the pause and Escape) that
// replays natively to the same final picture, and a page no wider than the
// screen.
//   VESKO_NATIVE_BUILD=build VESKO_WEB_BUILD=build-web node tests/web/touch_test.js
// VESKO_WEB_LOOK=DIR also saves what each screen showed, for a person to see.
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

let web;
test.before(async () => { web = await startBrowser(webDir); });
test.after(async () => { if (web) await web.close(); });

// Each page in a browser context of its own: one window each, all shown at
// once (a tab behind another is hidden, and a hidden page holds its voyage).
const open = async (query, viewport) => openPage(await web.browser.createBrowserContext(), web.url(query), viewport);

const screens = [
  { name: 'phone-portrait', viewport: { width: 390, height: 844, hasTouch: true, isMobile: true } },
  { name: 'phone-landscape', viewport: { width: 844, height: 390, hasTouch: true, isMobile: true } },
  { name: 'touch-laptop', viewport: { width: 1280, height: 800, hasTouch: true } },
];

// The control that sends key k, in the controls shown now.
const control = (k) => `.pad:not([hidden]) button[data-key=${JSON.stringify(k)}]`;
const readCount = (page) => page.evaluate(() => window.vesko.keysRead.length);

// What the page looks like now: its width against the screen's, and the
// picture and the controls' boxes.
const layout = (page) => page.evaluate(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom }; };
  const buttons = [...document.querySelectorAll('.pad:not([hidden]) button')];
  return {
    scrollWidth: document.documentElement.scrollWidth, width: document.documentElement.clientWidth,
    picture: box(document.getElementById('screen')),
    pads: [...document.querySelectorAll('.pad:not([hidden])')].map(box),
    smallest: Math.min(...buttons.map((b) => Math.min(b.offsetWidth, b.offsetHeight))),
    buttons: buttons.length,
  };
});
function assertFits(l, what) {
  assert.ok(l.scrollWidth <= l.width, `${what}: the page is ${l.scrollWidth} px wide on ${l.width}`);
  assert.ok(l.picture.r <= l.width && l.picture.l >= 0, `${what}: the picture leaves the screen`);
  for (const p of l.pads) {
    const overlap = p.l < l.picture.r && l.picture.l < p.r && p.t < l.picture.b && l.picture.t < p.b;
    assert.ok(!overlap, `${what}: the controls cover the picture ${JSON.stringify([p, l.picture])}`);
  }
  if (l.buttons) assert.ok(l.smallest >= 44, `${what}: a control of ${l.smallest} px`);
}

// Sails a whole voyage by taps on one screen and gives the voyage saved at
// its end and the page (still open, showing the last picture).
async function sailByTaps(screen) {
  const page = await open({ seed: '5' }, screen.viewport);
  const shot = async (name) => { if (look) await page.screenshot({ path: path.join(look, `${screen.name}-${name}.png`) }); };
  await until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
  const expected = [];
  // Taps the control of k and waits until the program has read it (one
  // key a pass while sailing).
  const tap = async (k, code = k.charCodeAt(0)) => {
    const before = await readCount(page);
    await page.tap(control(k));
    expected.push(code);
    await until(page, (n) => window.vesko.keysRead.length > n, before);
  };

  // The title: a tap on the picture is any key.
  assert.equal(await page.evaluate(() => window.vesko.mode), 'title');
  assertFits(await layout(page), `${screen.name}, title`);
  await shot('title');
  await page.tap('#screen');
  expected.push(13);
  await until(page, () => window.vesko.mode === 'question');
  await shot('question');
  await tap('j');
  await until(page, () => window.vesko.mode === 'dialog');
  assertFits(await layout(page), `${screen.name}, dialog`);
  // The six dimensions on the keypad, a decimal comma among them, one
  // digit taken back; Enter to go on past the derived figures.
  for (const k of [...'10', 'E', ...'2000', 'E', ...'1,5', 'E', ...'0,4', 'E', ...'309', 'B', 'E', ...'35', 'E']) {
    if (k === 'E') await tap('Enter', 13);
    else if (k === 'B') await tap('Backspace', 8);
    else await tap(k);
  }
  await shot('dialog');
  await tap('Enter', 13);
  await until(page, () => window.vesko.mode === 'sailing');

  // Sailing: rudder, sails and sheets, engine, views.
  const l = await layout(page);
  assertFits(l, `${screen.name}, sailing`);
  assert.ok(l.buttons >= 28, `${l.buttons} controls`);
  for (const k of ['s', 'd', ')', ')', 'z', ')', '[', ',', '.', '>', '/', ']', '{', '}', '=', '(', 'm', 'a', '6', '2', '8']) await tap(k);
  // A rudder control held repeats as the key held down does.
  const rudder = await page.$eval(control('<'), (b) => { const r = b.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
  const [read, sent] = await page.evaluate(() => [window.vesko.keysRead.length, window.vesko.keysSent.length]);
  await page.touchscreen.touchStart(...rudder);
  await sleep(750);
  await page.touchscreen.touchEnd();
  await sleep(300);
  const held = await page.evaluate((n) => window.vesko.keysSent.slice(n), sent);
  assert.ok(held.every((c) => c === 60) && held.length >= 3 && held.length <= 7, `held: ${held}`);
  // The program reads the held strokes a pass each.
  await until(page, (n) => window.vesko.keysRead.length >= n, read + held.length, 60000);
  expected.push(...held);
  await shot('sailing');

  // The map, zoomed and back; help, closed by a tap on the picture; the
  // pause, ended by its own control.
  await tap('Space', 32);
  await until(page, () => window.vesko.mode === 'map');
  assertFits(await layout(page), `${screen.name}, map`);
  await tap('+');
  await tap('5');
  await shot('map');
  await tap('Space', 32);
  await until(page, () => window.vesko.mode === 'sailing');
  await tap('F1', 0x3b00);
  await until(page, () => window.vesko.help);
  await shot('help');
  await page.tap('#screen');
  expected.push(13);
  await until(page, () => !window.vesko.help);
  await tap('p');
  await until(page, () => window.vesko.paused);
  await tap('Enter', 13);
  await until(page, () => !window.vesko.paused);

  // Escape asks first; "no" sails on, "yes" ends the voyage.
  await page.tap(control('Escape'));
  await until(page, () => !document.getElementById('notice').hidden);
  await shot('stop');
  await page.tap('#stop-no');
  assert.equal(await page.evaluate(() => document.getElementById('notice').hidden), true);
  await page.tap(control('Escape'));
  await until(page, () => !document.getElementById('notice').hidden);
  await page.tap('#stop-yes');
  expected.push(27);
  assert.equal(await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, 60000), '0');
  await shot('ended');
  assert.deepEqual(await page.evaluate(() => window.vesko.keysRead), expected, 'the program read exactly the keys tapped');
  const saved = await offered(page, '#save-end', (p, b) => p.tap(b));
  assert.deepEqual(page.errors, []);
  return { page, saved: saved.text, expected };
}

test('a voyage sailed by taps alone on a phone (portrait and landscape) and a touch laptop replays natively to the same picture', async () => {
  await Promise.all(screens.map(async (screen) => {
    const { page, saved, expected } = await sailByTaps(screen);
    assert.match(saved, /\nscenery NED\n[^]*\nstart 158\.7 214\.51\nseed 5\ntitle yes\n/);
    // The file holds the keys the taps sent, as the keyboard would have.
    const text = (c) => (c === 13 ? '{enter}' : c === 8 ? '{bs}' : c === 27 ? '{esc}' : c === 32 ? '{space}'
                         : c === 0x3b00 ? '{f1}' : c === 123 ? '{{' : String.fromCharCode(c));
    assert.equal(keysOf(saved).keys, expected.map(text).join(''), screen.name);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-touch-'));
    fs.writeFileSync(path.join(dir, 'taps.txt'), saved, 'latin1');
    nativeVesko(nativeDir, dir, ['--replay', 'taps.txt', '--screenshot', 'end.png']);
    const diff = firstDifference(await canvasPixels(page), readPng(path.join(dir, 'end.png')));
    assert.equal(diff, null, `${screen.name}: ${JSON.stringify(diff)}`);
    await page.browserContext().close();
    fs.rmSync(dir, { recursive: true, force: true });
  }));
});

test('no page is wider than the screen at 320, 390 and 768 px, with and without touch controls', async () => {
  const widths = [[320, 568], [390, 844], [768, 1024]];
  await Promise.all(widths.flatMap(([width, height]) => [true, false].map(async (touch) => {
    const viewport = { width, height, hasTouch: touch, isMobile: touch };
    const what = `${width} px${touch ? ', touch' : ''}`;
    const landing = await open({}, viewport);
    await until(landing, () => window.vesko.titleShown);
    assertFits(await layout(landing), `${what}, landing`);
    await landing.browserContext().close();
    // Sailing with a long key script shown, then at the end; a refusal.
    const page = await open({ seed: '2', notitle: '1', keys: 's))))))'.repeat(6) }, viewport);
    await until(page, () => window.vesko.running && window.vesko.keysRead.length > 0);
    assert.equal(await page.evaluate(() => document.getElementById('play').classList.contains('touch')), touch, what);
    assertFits(await layout(page), `${what}, sailing`);
    await page.evaluate(() => { document.getElementById('choices').open = true; });
    assertFits(await layout(page), `${what}, sailing with the form open`);
    await page.keyboard.press('Escape');
    await until(page, () => window.vesko.exitStatus !== null);
    assertFits(await layout(page), `${what}, ended`);
    if (look && touch) await page.screenshot({ path: path.join(look, `width-${width}-ended.png`), fullPage: true });
    await page.browserContext().close();
    const refused = await open({ x: '12' }, viewport);
    await until(refused, () => window.vesko.exitStatus !== null);
    assertFits(await layout(refused), `${what}, refused`);
    await refused.browserContext().close();
  })));
});
