// The page's link to a live race's broker: MQTT over WebSockets through
// mqtt.js (its browser build, bundled beside the page as mqtt.min.js). The
// program drives it as Module.veskoRace: it opens the link, takes what came
// in while it waited, publishes its yacht, asks how the connection stands.
// This side only carries messages, held to the sizes any of the race's has
// and to a bounded number between two looks; the program checks each.
//
// Like the program's own link it connects in the background and keeps at
// it: after a loss or a failed attempt it tries again after 0.5 s, then a
// back-off that doubles up to 15 s (with some jitter, so that a fleet does
// not come back all at once). A report is not kept while the broker is
// away; a retained message (the yacht's result) is, and is published again
// on every connection.
'use strict';

window.veskoRaceLink = function (mqtt) {
  const maxTopic = 255;            // bytes, with room for the end in the program's buffer
  const maxPayload = 96 * 1024;    // the largest message of a race, the announcement
  const inboxLimit = 8192;         // messages waiting for the program's look
  const retryFirst = 500, retryMax = 15000;  // ms

  let client = null;
  let state = 0;  // 0 connecting, 1 connected, 2 offline
  let problem = '';
  let retry = retryFirst, timer = null;
  const inbox = [];
  const retained = new Map();  // topic → the last retained payload given
  const counts = [0, 0, 0, 0, 0];  // received, too large, connects, losses, not taken in time
  const encoder = new TextEncoder();

  function tryAgain() {
    if (timer) return;
    state = 2;
    const wait = retry * (0.75 + 0.5 * Math.random());
    retry = Math.min(retry * 2, retryMax);
    timer = setTimeout(() => {
      timer = null;
      state = 0;
      client.reconnect();
    }, wait);
  }

  return {
    open(url, topics) {
      const clientId = 'vesko-' + Array.from(crypto.getRandomValues(new Uint8Array(6)),
                                             (b) => b.toString(16).padStart(2, '0')).join('');
      client = mqtt.connect(url, {
        protocolVersion: 4, clean: true, clientId, keepalive: 10, connectTimeout: 10000,
        // The back-off is this link's own; a report is never queued for later.
        reconnectPeriod: 0, queueQoSZero: false,
      });
      client.on('connect', () => {
        state = 1;
        problem = '';
        retry = retryFirst;
        ++counts[2];
        client.subscribe(topics, { qos: 0 });
        // The broker may have forgotten everything.
        for (const [topic, payload] of retained) client.publish(topic, payload, { qos: 1, retain: true });
      });
      client.on('message', (topic, payload) => {
        if (topic.length > maxTopic || encoder.encode(topic).length > maxTopic || payload.length > maxPayload) {
          ++counts[1];
          return;
        }
        if (inbox.length >= inboxLimit) {
          ++counts[4];
          return;
        }
        ++counts[0];
        inbox.push([topic, new Uint8Array(payload)]);
      });
      client.on('error', (e) => { problem = String((e && e.message) || e).slice(0, 200); });
      client.on('close', () => {
        ++counts[3];
        tryAgain();
      });
    },
    state: () => state,
    problem: () => problem,
    next: () => inbox.shift() || null,
    publish(topic, payload, retain) {
      if (retain) retained.set(topic, payload);
      if (state === 1) client.publish(topic, payload, retain ? { qos: 1, retain: true } : { qos: 0 });
    },
    count: (which) => counts[which],
  };
};
