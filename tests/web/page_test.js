// The page's own behaviour around the program: the landing picture, what
// the form shows and takes, the focus, leaving mid-voyage, a hidden tab,
// the failure pages, and the page installed and offline.
//   VESKO_NATIVE_BUILD=build VESKO_WEB_BUILD=build-web node tests/web/page_test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { readPng } = require('./png.js');
const { startBrowser, openPage, until, canvasPixels, firstDifference, keysOf, offered, nativeVesko } = require('./browser.js');

const source = path.resolve(__dirname, '../..');
const nativeDir = path.resolve(process.env.VESKO_NATIVE_BUILD || 'build');
const webDir = path.resolve(process.env.VESKO_WEB_BUILD || 'build-web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const scratch = () => fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-page-'));

let web;
test.before(async () => { web = await startBrowser(webDir); });
test.after(async () => { if (web) await web.close(); });

// A page in a browser context of its own (its own window, shown, with no
// service worker of another test), at a desktop size unless told.
const open = async (query, { viewport, before } = {}) =>
  openPage(await web.browser.createBrowserContext(), query && web.url(query), viewport, before);
const done = (page) => page.browserContext().close();
const running = (page) => until(page, () => window.vesko.running && window.vesko.firstPicture !== null);
const ended = (page) => until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, 60000);
const voyageOf = (page) => page.evaluate(() => window.vesko.voyage());
const field = (text, k) => (new RegExp(`^${k} (.*)$`, 'm').exec(text) || [])[1];
const header = (t) => t.slice(0, t.indexOf('\nkeys\n'));

test('the landing page shows the title screen at once, the program\'s own, and a tap on it sets sail', async () => {
  const dir = scratch();
  nativeVesko(nativeDir, dir, ['--keys', '{shot title.png}']);
  const page = await open({});
  await until(page, () => window.vesko.titleShown, null, 5000);
  // Drawn before any program ran: the picture made at build time.
  assert.equal(await page.evaluate(() => window.Module), undefined);
  assert.equal(firstDifference(await canvasPixels(page), readPng(path.join(dir, 'title.png'))), null);
  await Promise.all([page.waitForNavigation(), page.click('#screen')]);
  assert.equal(new URL(page.url()).search, '?scenery=NED');
  await running(page);
  assert.equal(await page.evaluate(() => window.vesko.mode), 'title');
  await done(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the form shows the voyage sailed, with the clock\'s seed and a link that sails it again; keys= is this voyage\'s only', async () => {
  const page = await open({ scenery: 'fjord', keys: 'x' });
  await running(page);
  await until(page, () => window.vesko.link);
  const voyage = await voyageOf(page);
  // The name found as the program finds it, at the scenery's own start.
  assert.equal(field(voyage, 'start'), '16 18');
  const seed = field(voyage, 'seed');
  const form = await page.evaluate(() => ({
    scenery: document.getElementById('scenery').value, x: document.getElementById('x').value,
    y: document.getElementById('y').value, seed: document.getElementById('seed').value,
    notitle: document.getElementById('notitle').checked, summary: document.getElementById('sailing-now').textContent,
    keys: document.getElementById('keys-first').hidden ? null : document.querySelector('#keys-first code').textContent,
    folded: !document.getElementById('choices').open,
  }));
  assert.deepEqual(form, { scenery: 'FJORD', x: '16', y: '18', seed, notitle: false,
                           summary: `— fjord 16 18, seed ${seed}`, keys: 'x', folded: true });
  // The link, copied: the same scenery, start, seed and title, and the keys.
  await page.browserContext().overridePermissions(web.origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.click('#link');
  await until(page, () => /copied/.test(document.getElementById('status').textContent));
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(link, `${web.origin}/?scenery=fjord&x=16&y=18&seed=${seed}&keys=x`);
  const again = await page.browserContext().newPage();
  await again.goto(link);
  await until(again, () => window.vesko.link);
  assert.equal(header(await voyageOf(again)), header(voyage));
  await again.close();

  // Set sail takes the form's choices, and no keys.
  page.on('dialog', (d) => d.accept());
  await page.evaluate(() => { document.getElementById('choices').open = true; });
  await page.select('#scenery', 'EILAND');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('x').value, document.getElementById('x').placeholder]),
                   ['', '7'], 'another scenery: its own start as the hint');
  await Promise.all([page.waitForNavigation(), page.click('#voyage button[type=submit]')]);
  assert.equal(new URL(page.url()).search, `?scenery=EILAND&seed=${seed}`);
  await running(page);
  assert.equal(await page.evaluate(() => document.getElementById('keys-first').hidden), true);
  await until(page, () => window.vesko.link);
  assert.equal(field(await voyageOf(page), 'start'), '7 17');
  await done(page);
});

test('starts with decimals are the native program\'s starts; a replay shows its scenery, start and seed', async () => {
  const dir = scratch();
  const page = await open({ scenery: 'EILAND', x: '7,5', y: '17.25', seed: '4', notitle: '1', keys: 's{wait 1}' });
  await running(page);
  await until(page, () => window.vesko.keysRead.length > 0);
  const voyage = await voyageOf(page);
  assert.equal(field(voyage, 'start'), '7.5 17.25');
  // The native program, given the same start, sails the same voyage.
  nativeVesko(nativeDir, dir, ['--record', 'native.txt', '--seed', '4', '--no-title', '--keys', 's', 'EILAND', '7,5', '17.25']);
  assert.equal(header(fs.readFileSync(path.join(dir, 'native.txt'), 'latin1')), header(voyage));
  await page.keyboard.press('Escape');
  assert.equal(await ended(page), '0');
  await done(page);

  const replay = await open({});
  const input = await replay.$('#replay');
  await Promise.all([replay.waitForNavigation(), input.uploadFile(path.join(dir, 'native.txt'))]);
  await until(replay, () => window.vesko.link);
  assert.deepEqual(await replay.evaluate(() => ['scenery', 'x', 'y', 'seed'].map((id) => document.getElementById(id).value)
                                                .concat(document.getElementById('notitle').checked)),
                   ['EILAND', '7.5', '17.25', '4', true]);
  await done(replay);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('refused choices go back to the form, at the field to mend, without loading the address again', async () => {
  const cases = [
    { query: { x: '12' }, says: /x en y horen bij elkaar/, field: 'y' },
    { query: { y: '12' }, says: /x and y go together/, field: 'x' },
    { query: { x: '1.2.3', y: '4' }, says: /x, y: 1\.2\.3/, field: 'x' },
    { query: { seed: '70000' }, says: /seed/, field: 'seed' },
    { query: { scenery: 'NERGENS', seed: '1' }, says: /NERGENS/, field: 'scenery' },
    { query: { replay: 'reis.txt' }, says: /kies het reisbestand opnieuw/, field: 'replay' },
  ];
  await Promise.all(cases.map(async (c) => {
    const page = await open(c.query);
    await ended(page);
    await page.evaluate(() => { window.samePage = true; });
    const seen = await page.evaluate(() => ({ focus: document.activeElement.id, notice: document.getElementById('notice').textContent }));
    assert.match(seen.notice, c.says, JSON.stringify(c.query));
    assert.equal(seen.focus, 'back', 'the notice\'s button has the focus');
    await page.keyboard.press('Enter');
    const after = await page.evaluate(() => ({ focus: document.activeElement.id, open: document.getElementById('choices').open,
                                               notice: document.getElementById('notice').hidden, same: window.samePage }));
    assert.deepEqual(after, { focus: c.field, open: true, notice: true, same: true }, JSON.stringify(c.query));
    await done(page);
  }));
});

test('Tab leaves the picture for the page\'s buttons and the form; the voyage is the keys the picture took; Sail again has the focus at the end', async () => {
  const page = await open({ seed: '6', notitle: '1' });
  await running(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('s');
  const focused = () => page.evaluate(() => [document.activeElement.id, document.activeElement.tagName,
                                               !!document.activeElement.closest('.controls')]);
  await page.keyboard.press('Tab');
  assert.equal((await focused())[2], true, 'Tab goes to the line of buttons under the picture');
  for (let i = 0; i < 3 && (await focused())[0] !== 'save'; ++i) await page.keyboard.press('Tab');
  assert.equal((await focused())[0], 'save');
  // Enter on the focused button is the button's: the voyage so far.
  const saved = await offered(page, 'Enter', (p) => p.keyboard.press('Enter'));
  assert.match(saved.text, /\nkeys\n/);
  await page.keyboard.down('Shift');
  for (let i = 0; i < 5 && (await focused())[1] !== 'SUMMARY'; ++i) await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal((await focused())[1], 'SUMMARY', 'Shift+Tab reaches the form');
  await page.click('#screen');
  await page.keyboard.press('Escape');
  assert.equal(await ended(page), '0');
  assert.equal(keysOf(await voyageOf(page)).keys, 's{esc}');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById('notice').hidden]), ['again', false]);
  assert.deepEqual(page.errors, []);
  await done(page);
});

test('leaving mid-voyage asks first, and the next page offers the voyage so far', async () => {
  const dir = scratch();
  const page = await open({ seed: '8', notitle: '1' });
  await running(page);
  for (const k of ['s', ')', '.']) await page.keyboard.press(k);
  await until(page, () => window.vesko.keysRead.length === 3);
  let asked = null;
  page.once('dialog', (d) => { asked = d.type(); d.dismiss(); });
  page.evaluate(() => location.reload()).catch(() => {});
  for (let i = 0; i < 100 && !asked; ++i) await sleep(50);
  assert.equal(asked, 'beforeunload');
  assert.equal(await page.evaluate(() => window.vesko.running), true, 'staying, the voyage sails on');
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForNavigation(), page.evaluate(() => location.reload()).catch(() => {})]);
  await running(page);
  assert.match(await page.evaluate(() => document.getElementById('offer').textContent), /onderbroken.*voyage-NED-8\.txt/);
  const kept = await offered(page, '#offer-save');
  assert.equal(kept.name, 'voyage-NED-8.txt');
  assert.equal(keysOf(kept.text).keys, 's).');
  fs.writeFileSync(path.join(dir, 'kept.txt'), kept.text, 'latin1');
  nativeVesko(nativeDir, dir, ['--replay', 'kept.txt']);
  await done(page);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a hidden tab holds the voyage and the tone, with no key in the voyage, and sails on when shown', async () => {
  const page = await open({ seed: '9', notitle: '1', keys: 's' });
  await running(page);
  await page.click('#screen');  // the tone may sound now
  await until(page, () => window.vesko.tone().state === 'running' && window.vesko.tone().gain > 0);
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await until(page, () => window.vesko.held);
  const before = await page.evaluate(() => [window.vesko.pictures, window.vesko.sound.length, window.vesko.tone().state]);
  await sleep(2500);
  const during = await page.evaluate(() => [window.vesko.pictures, window.vesko.sound.length, window.vesko.tone().state]);
  assert.deepEqual(during, [before[0], before[1], 'suspended'], 'no pass, no tick, no tone');
  await page.bringToFront();
  await until(page, (n) => !window.vesko.held && window.vesko.pictures > n + 1, before[0]);
  assert.equal(await page.evaluate(() => window.vesko.tone().state), 'running');
  await page.keyboard.press('Escape');
  assert.equal(await ended(page), '0');
  const voyage = await voyageOf(page);
  assert.equal(keysOf(voyage).keys, 's{esc}');
  await done(page);
});

test('the failure pages say in plain words what went wrong and what to do', async () => {
  const wasm = (respond) => async (page) => {
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on('request', (r) => (r.url().endsWith('/vesko.wasm') ? respond(r) : r.continue()));
  };
  const cases = [
    { what: 'a missing vesko.wasm', before: wasm((r) => r.respond({ status: 404, body: 'not found' })), says: /vesko\.wasm ontbreekt of is beschadigd[^]*vesko\.wasm is missing or damaged: reload the page/ },
    { what: 'a damaged vesko.wasm', before: wasm((r) => r.respond({ status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm\x01\0\0\0garbage') })),
      says: /vesko\.wasm ontbreekt of is beschadigd/ },
    { what: 'no WebAssembly', before: (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
      says: /geen WebAssembly[^]*This browser cannot run WebAssembly: open the page in a current browser/ },
  ];
  await Promise.all(cases.map(async (c) => {
    const page = await open({ seed: '1' }, { before: c.before });
    assert.notEqual(await ended(page), '0', c.what);
    const notice = await page.evaluate(() => document.getElementById('notice').textContent);
    assert.match(notice, c.says, c.what);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'back', c.what);
    await done(page);
  }));
  // JavaScript off: the page says so in both languages.
  const off = await open(null, { before: (page) => page.setJavaScriptEnabled(false) });
  await off.goto(web.url({ seed: '1' }));
  assert.match(await off.evaluate(() => document.body.innerText), /Vesko heeft JavaScript nodig[^]*Vesko needs JavaScript: turn JavaScript on/);
  await done(off);
});

test('a new version is fetched while the page runs and takes effect on the next load', async () => {
  const dir = scratch();
  execFileSync('cp', ['-r', `${webDir}/.`, dir]);
  const site = await startBrowser(dir);
  try {
    const page = await site.browser.newPage();
    await page.goto(site.url({}));
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true);
    // The new version: one file changed, the build's last step run again.
    fs.appendFileSync(path.join(dir, 'page.js'), '\nwindow.veskoVersion = 2;\n');
    execFileSync(process.execPath, [path.join(source, 'web', 'finish.js'), dir, path.join(source, 'web')]);
    await page.reload();
    assert.equal(await page.evaluate(() => window.veskoVersion), undefined, 'this load is still the old one');
    await until(page, () => /nieuwe versie/.test(document.getElementById('offer').textContent));
    await page.reload();
    assert.equal(await page.evaluate(() => window.veskoVersion), 2, 'the next load is the new one');
  } finally {
    await site.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the page is installable, and once loaded sails again with no network', async () => {
  // A browser and a server of its own: the network goes away for good.
  const site = await startBrowser(webDir);
  try {
    const page = await site.browser.newPage();
    await page.goto(site.url({ seed: '3', notitle: '1' }));
    await running(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await page.createCDPSession();
    assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.match(manifest.url, /manifest\.webmanifest$/);
    assert.deepEqual(manifest.errors, []);
    for (const [name, size] of [['icon-32.png', 32], ['icon-180.png', 180], ['icon-192.png', 192], ['icon-512.png', 512]]) {
      const png = readPng(path.join(webDir, name));
      assert.deepEqual([png.width, png.height], [size, size], name);
    }
    await until(page, async () => {
      const names = await caches.keys();
      return names.length === 1 && (await (await caches.open(names[0])).keys()).length === 14;
    });
    await page.keyboard.press('Escape');
    await ended(page);

    // No network at all: the browser offline and the server gone.
    await page.setOfflineMode(true);
    site.stopServing();
    await page.reload();
    await running(page);
    for (const k of ['s', 'd', 'Escape']) {
      await page.keyboard.press(k);
      await sleep(300);
    }
    assert.equal(await ended(page), '0');
    assert.equal(keysOf(await voyageOf(page)).keys, 'sd{esc}');
    await page.goto(site.url({}));
    await until(page, () => window.vesko.titleShown);
  } finally {
    await site.close();
  }
});
