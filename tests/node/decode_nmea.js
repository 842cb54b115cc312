// Decodes every line of a file of NMEA 0183 sentences with Signal K's parser
// and prints one JSON object a line: the sentence's number, its name and
// either the decoded paths and values (with the context: for AIS the vessel)
// or why the parser refused it.
//
//   node decode_nmea.js SENTENCES.txt > DECODED.jsonl

const fs = require('fs');
const Parser = require('@signalk/nmea0183-signalk');

const parser = new Parser();
const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0);
lines.forEach((line, i) => {
  const sentence = line.replace(/\r$/, '');
  const out = { i, sentence: sentence.slice(1, 6) };
  try {
    const delta = parser.parse(sentence);
    if (!delta) {
      out.error = 'nothing decoded';
    } else {
      // AIS gives the vessel it is about as the context, and several
      // values of the vessel itself (path ''): merged.
      if (delta.context) out.context = delta.context;
      out.values = {};
      for (const u of delta.updates) {
        for (const v of u.values) {
          out.values[v.path] = v.path === '' ? Object.assign(out.values[''] || {}, v.value) : v.value;
        }
      }
    }
  } catch (e) {
    out.error = String(e.message || e);
  }
  process.stdout.write(JSON.stringify(out) + '\n');
});
