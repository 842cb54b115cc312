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
// mosquitto on the ports given (free ones the first time): the programs'
// TCP listener and the page's WebSockets one.
async function startBroker(ports) {
  const [tcp, ws] = ports || [await freePort(), await freePort()];
  fs.writeFileSync(path.join(dir, 'mosquitto.conf'),
    `per_listener_settings false\nallow_anonymous true\npersistence false\nlog_dest stdout\n` +
    `listener ${tcp} 127.0.0.1\nlistener ${ws} 127.0.0.1\nprotocol websockets\n`);
  broker = spawn('mosquitto', ['-c', path.join(dir, 'mosquitto.conf')], { stdio: 'ignore' });
  await listening(tcp);
  await listening(ws);
  broker.ports = [tcp, ws];
  broker.url = (race) => ({ tcp: `mqtt://127.0.0.1:${tcp}/${race}`, ws: `ws://127.0.0.1:${ws}/${race}` });
}
test.before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vesko-race-'));
  fs.writeFileSync(path.join(dir, 'sprint.course'), sprint);
  await startBroker();
  web = await startBrowser(webDir);
});
test.after(async () => {
  if (web) await web.close();
  if (broker) broker.kill();
});

// Announces race on the broker, its world beginning lead seconds from now;
// the world's start in UTC.
function announce(race, lead) {
  const worldStart = Math.floor(Date.now() / 1000) + lead;
  const utc = new Date(worldStart * 1000).toISOString().replace('.000', '');
  execFileSync(path.join(nativeDir, 'vesko-race'), ['create', broker.url(race).tcp, '--scenery', 'NED', '--course',
    'sprint.course', '--start', utc, '--seed', '5', '--countdown', '0', '--replace'], { cwd: dir, env });
  return { worldStart, utc };
}
const racer = (race, name, keys) => spawn(path.join(nativeDir, 'vesko'),
  ['--headless', '--no-title', '--race', broker.url(race).tcp, '--name', name, '--keys', keys,
   '--trace', `${name}.jsonl`, '--results', `${name}.csv`],
  { cwd: dir, env, stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, `${name}.log`), 'w')] });
// The page joining race with keys: it has loaded and waits for the
// announcement (up to 10 s), so that a slow machine's loading cannot make
// it late for the race's first pass.
async function pageJoining(race, name, keys) {
  const page = await openPage(web.browser, web.url({ race: broker.url(race).ws, name, notitle: '1', keys }));
  await until(page, () => window.vesko.running, null, 60000);
  return page;
}
// What the page said when it ended.
async function pageEnded(page) {
  const status = await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus), null, 90000);
  const said = await page.evaluate(() => window.vesko.errors);
  assert.equal(status, '0', said.join('\n'));
  assert.deepEqual(page.errors, []);
  return said;
}
// The pass lines of keys sailed alone on the course from where the page
// said its yacht starts, by pass: [x, y] as written.
function solo(said, name, keys, utc) {
  const start = new RegExp(`vesko: race \\S+: ${name} \\(([a-z0-9-]+)\\) starts at (\\S+) (\\S+);`).exec(said.join('\n'));
  assert.ok(start, said.join('\n'));
  execFileSync(path.join(nativeDir, 'vesko'), ['--headless', '--no-title', '--course', 'sprint.course', '--countdown',
    '0', '--seed', '5', '--utc', utc, '--keys', keys, '--trace', 'solo.jsonl', 'NED', start[2], start[3]], { cwd: dir, env });
  const passes = new Map(lines(path.join(dir, 'solo.jsonl')).filter((l) => /"event": ?"pass"/.test(l))
    .map((l) => [Number(raw(l, 'iter')), [raw(l, 'xloc'), raw(l, 'yloc')].map(Number)]));
  return { id: start[1], passes };
}
const rivalLines = (name) => lines(path.join(dir, `${name}.jsonl`)).filter((t) => /"event": ?"rival"/.test(t));
const summaryOf = (said) => said.find((l) => / messages in/.test(l)) || said.join('\n');

test('three programs and the page race one course: one world, each sees the others, all agree on the results', async () => {
  // The results page at the end waits for a key: the page's keyboard is
  // the sailor's once the keys run out.
  const pageKeys = 'dm++++++{wait 32}{esc}x';
  const page = await pageJoining('websprint', 'Delfijn', pageKeys);
  const { utc } = announce('websprint', 5);
  const keys = { Albatros: 'dm+++++{wait 32}{esc}', Bries: 'dm++++{wait 32}{esc}', Condor: 'dm+++{wait 32}{esc}' };
  const racers = Object.entries(keys).map(([name, k]) => racer('websprint', name, k));
  const said = await pageEnded(page);
  for (const c of racers) assert.equal(await exited(c), 0);

  // Each program heard the page's yacht at the positions of the voyage its
  // keys sail alone, and the other two; the page heard all three.
  const alone = solo(said, 'Delfijn', pageKeys, utc);
  assert.ok(alone.passes.size > 30);
  for (const name of Object.keys(keys)) {
    const heard = {};
    for (const l of rivalLines(name)) {
      const r = JSON.parse(l);
      heard[r.name] = (heard[r.name] || 0) + 1;
      assert.ok(Math.abs(r.iter - r.pass) <= 1, `${name} heard ${r.name} out of step: ${l}`);
      if (r.id === alone.id) assert.deepEqual([raw(l, 'x'), raw(l, 'y')].map(Number), alone.passes.get(r.pass), `${name}: ${l}`);
    }
    assert.deepEqual(Object.keys(heard).sort(), ['Albatros', 'Bries', 'Condor', 'Delfijn'].filter((n) => n !== name));
    // Heard through the race (a busy machine may bring two reports in one
    // pass, of which the pass takes the later).
    for (const [other, n] of Object.entries(heard)) assert.ok(n >= 20, `${name} heard ${other} ${n} times`);
  }
  const summary = summaryOf(said);
  assert.ok(Number((/(\d+) messages in/.exec(summary) || [0, 0])[1]) >= 90, summary);
  assert.ok(!summary.includes('dropped'), summary);

  // The same standings everywhere, the page's yacht among them.
  const first = results(path.join(dir, 'Albatros.csv'), 'Albatros');
  assert.deepEqual(Object.keys(first).sort(), ['Albatros', 'Bries', 'Condor', 'Delfijn']);
  for (const [name, row] of Object.entries(first)) assert.match(row, /,yes,finished,/, name);
  for (const name of Object.keys(keys)) assert.deepEqual(results(path.join(dir, `${name}.csv`), name), first, name);
  execFileSync(path.join(nativeDir, 'vesko-race'), ['results', broker.url('websprint').tcp, '--csv', 'fleet.csv'],
               { cwd: dir, env });
  assert.deepEqual(results(path.join(dir, 'fleet.csv'), ''), first);
});

test('the page sails on through a broker killed and started again and through a flood of bad messages', async () => {
  const keys = 'dm++++{wait 24}{esc}', pageKeys = 'dm+++++{wait 24}{esc}x';
  const page = await pageJoining('webstorm', 'Fuut', pageKeys);
  const { worldStart, utc } = announce('webstorm', 5);
  const other = racer('webstorm', 'Eider', keys);
  const sailing = pageEnded(page);
  const at = (s) => new Promise((r) => setTimeout(r, worldStart * 1000 + s * 1000 - Date.now()));
  // Malformed, oversized for a report and larger than any message: a burst
  // of each (mosquitto's WebSockets listener hands a large message over at
  // some 200 KB/s: only three of those), then the broker gone from the
  // world's 9th second to its 15th.
  await at(2);
  const bad = [['vesko/webstorm/yacht/x', '{"v":1,', 10], ['vesko/webstorm/yacht/x', '['.repeat(5000), 10],
               ['vesko/webstorm/yacht/x', 'x'.repeat(100 * 1024), 3]];
  for (const [topic, payload, n] of bad)
    for (let i = 0; i < n; ++i)
      execFileSync('mosquitto_pub', ['-p', String(broker.ports[0]), '-t', topic, '-s'], { input: payload });
  await at(9);
  const ports = broker.ports;
  broker.kill('SIGKILL');
  await exited(broker);
  await at(15);
  await startBroker(ports);
  const said = await sailing;
  assert.equal(await exited(other), 0);

  const alone = solo(said, 'Fuut', pageKeys, utc);
  const heard = new Set();
  for (const l of rivalLines('Eider')) {
    const r = JSON.parse(l);
    assert.equal(r.id, alone.id, l);
    assert.deepEqual([raw(l, 'x'), raw(l, 'y')].map(Number), alone.passes.get(r.pass), l);
    heard.add(r.iter);
  }
  // Heard before the broker went and again after it came back.
  assert.ok(heard.has(3) && Math.max(...heard) > 18, [...heard].join(' '));
  const summary = summaryOf(said);
  assert.match(summary, /23 dropped \(10 too large, 10 malformed, 3 larger than any message\); 2 connections, [1-9]\d* lost or failed/);
});

test('a page given a race URL it cannot take says so before it starts', async () => {
  const page = await openPage(web.browser, web.url({ race: broker.url('any').tcp, notitle: '1' }));
  assert.equal(await until(page, () => window.vesko.exitStatus !== null && String(window.vesko.exitStatus)), '2');
  const said = (await page.evaluate(() => window.vesko.errors)).join('\n');
  assert.match(said, /option --race: a web page races over ws:\/\/ or wss:\/\//);
});
