// The web page's side of a live race among a fleet: a page in Chromium
// subscribed to every yacht's reports over mosquitto's WebSockets listener
// (mqtt.js, the page's bundled client), beside a client over TCP on the same
// broker, while bench/race_load.cpp's fleet publishes. For every report both
// got: how much later the page had it than the TCP client; and how many of
// the fleet's reports the page got at all.
//   node bench/race_page.js WEB_BUILD TCP_PORT WS_PORT RACE SECONDS
'use strict';
const path = require('path');
const mqtt = require('../web/node_modules/mqtt');
const { startBrowser, openPage } = require('../tests/web/browser.js');

const [webDir, tcpPort, wsPort, race, seconds] = process.argv.slice(2);
const topic = `vesko/${race}/yacht/+`;
const key = (t, payload) => t + ' ' + (/"pass": ?(\d+)/.exec(payload.toString()) || [])[1];

(async () => {
  const web = await startBrowser(path.resolve(webDir));
  const page = await openPage(web.browser, web.url({}));
  await page.addScriptTag({ url: web.origin + '/mqtt.min.js' });
  await page.evaluate((url, topic) => new Promise((resolve) => {
    window.got = new Map();
    const c = window.mqtt.connect(url, { protocolVersion: 4, reconnectPeriod: 0 });
    c.on('message', (t, p) => {
      const k = t + ' ' + (/"pass": ?(\d+)/.exec(new TextDecoder().decode(p)) || [])[1];
      window.got.set(k, performance.timeOrigin + performance.now());
    });
    c.on('connect', () => c.subscribe(topic, { qos: 0 }, resolve));
  }), `ws://127.0.0.1:${wsPort}/`, topic);
  const tcp = new Map();
  const client = mqtt.connect(`mqtt://127.0.0.1:${tcpPort}`, { protocolVersion: 4, reconnectPeriod: 0 });
  client.on('message', (t, p) => tcp.set(key(t, p), performance.timeOrigin + performance.now()));
  await new Promise((resolve) => client.on('connect', () => client.subscribe(topic, { qos: 0 }, resolve)));
  console.log('listening');
  await new Promise((r) => setTimeout(r, Number(seconds) * 1000 + 3000));
  const got = new Map(await page.evaluate(() => [...window.got]));
  const later = [];
  for (const [k, t] of tcp) if (got.has(k)) later.push(got.get(k) - t);
  later.sort((a, b) => a - b);
  const at = (q) => (later.length ? later[Math.min(later.length - 1, Math.floor(q * later.length))] : 0).toFixed(1);
  console.log(`reports: TCP client ${tcp.size}, page ${got.size} (${later.length} of the TCP client's)`);
  console.log(`page later than the TCP client: p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`);
  client.end();
  await web.close();
})();
