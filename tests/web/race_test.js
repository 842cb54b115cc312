// A live race of three headless programs and the web page in Chromium on a
// real broker (mosquitto on loopback: the programs over TCP, the page over
// WebSockets), announced by vesko-race. The page's voyage must be the one
// its keys sail alone on the course; every program sees the page's yacht
// where it was, pass for pass, and the page the others; all results agree.
//   VESKO_NATIVE_BUILD=build VESKO_WEB_BUILD=build-web node tests/web/race_test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { startBrowser, openPage, until } = require('./browser.js');

const source = path.resolve(__dirname, '../..');
const nativeDir = path.resolve(process.env.VESKO_NATIVE_BUILD || 'build');
const webDir = path.resolve(process.env.VESKO_WEB_BUILD || 'build-web');
const env = { ...process.env, VESKO_SCENERY_PATH: path.join(source, 'sceneries') };

// The sprint of the programs' own race test: a start line north-south, the
// finish 0.1 km beyond it; the engine full ahead and the time step up
// finish a yacht in some 20 passes.
const sprint = 'course Sprint\nscenery NED\nstart 158.0 213.8 158.0 215.0\nfinish 157.9 213.8 157.9 215.0\n';

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});
const listening = async (port) => {
  for (let i = 0; i < 200; ++i) {
    const up = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (up) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`nothing listens on ${port}`);
};
const exited = (child) => new Promise((resolve) => {
  if (child.exitCode !== null) resolve(child.exitCode);
  else child.on('exit', (code) => resolve(code));
});
const lines = (file) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => l !== '');
const events = (file, kind) => lines(file).map((l) => JSON.parse(l)).filter((e) => e.event === kind);
// The raw number of a trace line's field, so that two traces compare as
// the program wrote them.
const raw = (line, key) => (new RegExp(`"${key}": ?(-?[0-9.eE+-]+)`).exec(line) || [])[1];
// A results CSV's rows by the yacht's name ("jij" read as own): place,
// finished, status, elapsed.
function results(file, own) {
  const out = {};
  for (const row of lines(file).slice(1)) {
    const f = row.split(',');
    out[f[2] === 'jij' ? own : f[2]] = [f[0], f[3], f[4], f[5]].join(',');
  }
  return out;
}

let web, broker, dir;
test.before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-race-'));
  const [tcp, ws] = [await freePort(), await freePort()];
  fs.writeFileSync(path.join(dir, 'mosquitto.conf'),
    `per_listener_settings false\nallow_anonymous true\npersistence false\nlog_dest stdout\n` +
    `listener ${tcp} 127.0.0.1\nlistener ${ws} 127.0.0.1\nprotocol websockets\n`);
  broker = spawn('mosquitto', ['-c', path.join(dir, 'mosquitto.conf')], { stdio: 'ignore' });
  await listening(tcp);
  await listening(ws);
  broker.urls = { tcp: `mqtt://127.0.0.1:${tcp}/websprint`, ws: `ws://127.0.0.1:${ws}/websprint` };
  web = await startBrowser(webDir);
});
test.after(async () => {
  if (web) await web.close();
  if (broker) broker.kill();
});

test('three programs and the page race one course: one world, each sees the others, all agree on the results', async () => {
  fs.writeFileSync(path.join(dir, 'sprint.course'), sprint);
  // The world begins when the page has had time to load and join.
  const worldStart = Math.floor(Date.now() / 1000) + 12;
  const utc = new Date(worldStart * 1000).toISOString().replace('.000', '');
  execFileSync(path.join(nativeDir, 'vesko-race'), ['create', broker.urls.tcp, '--scenery', 'NED', '--course',
    'sprint.course', '--start', utc, '--seed', '5', '--countdown', '0', '--replace'], { cwd: dir, env });

  const keys = { Albatros: 'dm+++++{wait 32}{esc}', Bries: 'dm++++{wait 32}{esc}', Condor: 'dm+++{wait 32}{esc}' };
  // The results page at the end waits for a key: the page's keyboard is
  // the sailor's once the keys run out.
  const pageKeys = 'dm++++++{wait 32}{esc}x';
  const racers = Object.entries(keys).map(([name, k]) => spawn(path.join(nativeDir, 'vesko'),
    ['--headless', '--no-title', '--race', broker.urls.tcp, '--name', name, '--keys', k,
     '--trace', `${name}.jsonl`, '--results', `${name}.csv`],
    { cwd: dir, env, stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, `${name}.log`), 'w')] }));
  const page = await openPage(web.browser, web.url({ race: broker.urls.ws, name: 'Delfijn', notitle: '1', keys: pageKeys }));
  const status = await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, 90000);
  const said = await page.evaluate(() => window.vesko.errors);
  assert.equal(status, '0', said.join('\n'));
  assert.deepEqual(page.errors, []);
  for (const c of racers) assert.equal(await exited(c), 0);

  // The page's voyage is the one its keys sail alone from where it started.
  const start = /vesko: race websprint: Delfijn \(([a-z0-9-]+)\) starts at (\S+) (\S+);/.exec(said.join('\n'));
  assert.ok(start, said.join('\n'));
  const [, pageId, x, y] = start;
  execFileSync(path.join(nativeDir, 'vesko'), ['--headless', '--no-title', '--course', 'sprint.course', '--countdown',
    '0', '--seed', '5', '--utc', utc, '--keys', pageKeys, '--trace', 'solo.jsonl', 'NED', x, y], { cwd: dir, env });
  const solo = new Map(lines(path.join(dir, 'solo.jsonl')).filter((l) => /"event": ?"pass"/.test(l))
    .map((l) => [Number(raw(l, 'iter')), [raw(l, 'xloc'), raw(l, 'yloc')]]));
  assert.ok(solo.size > 30);

  // Each program heard the page's yacht at its published positions, and
  // the other two; the page heard all three.
  for (const name of Object.keys(keys)) {
    const trace = path.join(dir, `${name}.jsonl`);
    const heard = {};
    for (const l of lines(trace).filter((t) => /"event": ?"rival"/.test(t))) {
      const r = JSON.parse(l);
      heard[r.name] = (heard[r.name] || 0) + 1;
      assert.ok(Math.abs(r.iter - r.pass) <= 1, `${name} heard ${r.name} out of step: ${l}`);
      if (r.id !== pageId) continue;
      assert.deepEqual([raw(l, 'x'), raw(l, 'y')].map(Number), solo.get(r.pass).map(Number), `${name}: ${l}`);
    }
    assert.deepEqual(Object.keys(heard).sort(), ['Albatros', 'Bries', 'Condor', 'Delfijn'].filter((n) => n !== name));
    for (const [other, n] of Object.entries(heard)) assert.ok(n >= 30, `${name} heard ${other} ${n} times`);
  }
  const summary = said.find((l) => l.startsWith('vesko: race websprint: ') && l.includes('messages in'));
  assert.ok(summary, said.join('\n'));
  assert.ok(Number(/(\d+) messages in/.exec(summary)[1]) >= 90, summary);
  assert.ok(!summary.includes('dropped'), summary);

  // The same standings everywhere, the page's yacht among them.
  const first = results(path.join(dir, 'Albatros.csv'), 'Albatros');
  assert.deepEqual(Object.keys(first).sort(), ['Albatros', 'Bries', 'Condor', 'Delfijn']);
  for (const [name, row] of Object.entries(first)) assert.match(row, /,yes,finished,/, name);
  for (const name of Object.keys(keys)) assert.deepEqual(results(path.join(dir, `${name}.csv`), name), first, name);
  execFileSync(path.join(nativeDir, 'vesko-race'), ['results', broker.urls.tcp, '--csv', 'fleet.csv'], { cwd: dir, env });
  assert.deepEqual(results(path.join(dir, 'fleet.csv'), ''), first);
});

test('a page given a race URL it cannot take says so before it starts', async () => {
  const page = await openPage(web.browser, web.url({ race: broker.urls.tcp, notitle: '1' }));
  assert.equal(await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus)), '2');
  const said = (await page.evaluate(() => window.vesko.errors)).join('\n');
  assert.match(said, /option --race: a web page races over ws:\/\/ or wss:\/\//);
});
