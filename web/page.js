// The page around vesko.js: the voyage's choices from the URL, the canvas,
// the keyboard, the engine tone through Web Audio, full screen, the voyage
// file recorded and one to replay, and the end. window.vesko holds what the
// page saw (pictures, tone, end, the recorded voyage) for a look from
// outside, as the browser tests take it.
'use strict';

(function () {
  const starts = { NED: null, FJORD: [16, 18], EILAND: [7, 17] };
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d');
  const picture = context.createImageData(640, 350);

  const vesko = window.vesko = {
    started: performance.now(),
    running: false,
    firstPicture: null, // ms after the page began loading, when the first non-black page showed
    pictures: 0,
    sound: [],          // [ms since start, hz]: every change the program asked for
    shots: {},          // {shot NAME} of the key script: the canvas at that point
    exitStatus: null,
    errors: [],
    replayOver: false,  // a replayed voyage is over and the keyboard took over
    voyage: () => { const b = recorded(); return b && latin1(b); },  // the voyage file so far
    tone: () => audio ? { hz: audio.osc.frequency.value, gain: audio.gain.gain.value, state: audio.context.state }
                      : { hz: 0, gain: 0, state: 'none' },
  };

  // --- The form and the URL ---------------------------------------------

  const form = document.getElementById('voyage');
  const sceneryField = document.getElementById('scenery');
  const fill = () => {
    const s = starts[sceneryField.value];
    document.getElementById('x').value = s ? s[0] : '';
    document.getElementById('y').value = s ? s[1] : '';
  };
  sceneryField.addEventListener('change', fill);
  if (params.has('scenery')) sceneryField.value = params.get('scenery');
  fill();
  for (const name of ['x', 'y', 'seed']) {
    if (params.has(name)) document.getElementById(name).value = params.get(name);
  }
  document.getElementById('notitle').checked = params.get('notitle') === '1';
  // Empty fields stay out of the address, so that a linked voyage reads well.
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const out = new URLSearchParams();
    for (const [k, v] of new FormData(form)) if (v !== '') out.set(k, v);
    if (params.has('keys')) out.set('keys', params.get('keys'));
    location.search = out.toString();
  });

  // --- Voyage files --------------------------------------------------------

  // The program records every voyage here (web/main.cpp), whole after
  // every pass; a voyage to replay goes into the directory beside it.
  const recording = '/voyage.txt';
  const replayDir = '/replay';
  const stored = 'vesko-replay';
  // Bytes to a string of the same char codes and back, so that a voyage
  // file goes through session storage byte for byte.
  const latin1 = (bytes) => {
    let t = '';
    for (let i = 0; i < bytes.length; i += 0x8000) t += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return t;
  };
  const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

  // A voyage to replay is chosen on any page; the page is then loaded
  // again to sail it, and a reload sails it again.
  const replayField = document.getElementById('replay');
  replayField.addEventListener('change', async () => {
    const file = replayField.files[0];
    if (!file) return;
    // The name shows in messages about the file: plain characters only.
    let name = file.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(-80);
    if (/^\.*$/.test(name)) name = 'voyage.txt';
    try {
      sessionStorage.setItem(stored, JSON.stringify({ name, bytes: latin1(new Uint8Array(await file.arrayBuffer())) }));
    } catch (e) {
      status.textContent = 'Dit bestand is te groot. / This file is too large. (' + e.name + ')';
      return;
    }
    location.search = new URLSearchParams({ replay: name }).toString();
  });

  let replay = null;  // {name, bytes} of the voyage this page replays

  // The voyage file as recorded so far, or at the end; null when none was.
  let finalVoyage = null;
  function recorded() {
    if (finalVoyage) return finalVoyage;
    try {
      return window.Module && Module.FS ? Module.FS.readFile(recording) : null;
    } catch {
      return null;  // not yet begun, or the voyage could not start
    }
  }
  function saveVoyage() {
    const bytes = recorded();
    if (!bytes) return;
    const header = latin1(bytes);
    const field = (k) => ((header.match(new RegExp('^' + k + ' (.*)$', 'm')) || [])[1] || '').replace(/[^A-Za-z0-9_-]/g, '_');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = `voyage-${field('scenery')}-${field('seed')}.txt`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  const save = document.getElementById('save');
  save.addEventListener('click', saveVoyage);

  // The command line of the voyage, or a reason why there is none.
  function commandLine() {
    if (params.has('replay')) {
      try {
        replay = JSON.parse(sessionStorage.getItem(stored));
      } catch {
        replay = null;
      }
      if (!replay || replay.name !== params.get('replay') || typeof replay.bytes !== 'string') {
        replay = null;
        return 'kies het reisbestand opnieuw / choose the voyage file again';
      }
      return ['--replay=' + replay.name];
    }
    const args = [];
    const seed = params.get('seed') || '';
    if (seed !== '') {
      if (!/^\d{1,5}$/.test(seed) || Number(seed) > 65535) return 'seed: 0 … 65535';
      args.push('--seed=' + seed);
    }
    if (params.get('notitle') === '1') args.push('--no-title');
    if (params.has('keys')) args.push('--keys=' + params.get('keys'));
    const scenery = params.get('scenery') || 'NED';
    if (!/^[A-Za-z0-9_][A-Za-z0-9_.-]*$/.test(scenery)) return 'scenery: ' + scenery;
    let x = params.get('x') || '', y = params.get('y') || '';
    for (const v of [x, y]) if (v !== '' && !/^-?\d{1,6}$/.test(v)) return 'x, y: ' + v;
    if (scenery !== 'NED' || x !== '' || y !== '') {
      const s = starts[scenery] || [0, 0];
      args.push(scenery, x !== '' ? x : String(s[0]), y !== '' ? y : String(s[1]));
    }
    return args;
  }

  // --- The picture -------------------------------------------------------

  // As large as the window allows, at the 4:3 of the old monitor.
  function fit() {
    const full = document.fullscreenElement === stage;
    // Outside full screen: below the form, leaving the line of buttons in sight.
    const top = stage.getBoundingClientRect().top + window.scrollY;
    const width = full ? window.innerWidth : stage.parentElement.clientWidth;
    const height = full ? window.innerHeight : window.innerHeight - top - 48;
    const w = Math.max(320, Math.floor(Math.min(width, height * 4 / 3)));
    canvas.style.width = w + 'px';
    canvas.style.height = Math.floor(w * 3 / 4) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  function present(rgba) {
    picture.data.set(rgba);
    context.putImageData(picture, 0, 0);
    ++vesko.pictures;
    if (vesko.firstPicture === null) {
      for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) { vesko.firstPicture = performance.now(); break; }
      }
    }
  }

  // --- The engine tone -----------------------------------------------------

  // Browsers start sound only after a key or a click on the page.
  let audio = null;
  let hz = 0;
  function applyTone() {
    if (!audio) return;
    if (hz > 0) audio.osc.frequency.value = hz;
    audio.gain.gain.value = hz > 0 ? 0.12 : 0;
  }
  function startAudio() {
    if (!vesko.running) return;
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      const ctx = new Context();
      const osc = ctx.createOscillator();
      osc.type = 'square';
      const gain = ctx.createGain();
      gain.gain.value = 0;
      osc.connect(gain).connect(ctx.destination);
      osc.start();
      audio = { context: ctx, osc, gain };
    }
    if (audio.context.state === 'suspended') audio.context.resume();
    applyTone();
  }
  function speaker(h) {
    if (h === hz) return;
    hz = h;
    vesko.sound.push([Math.round(performance.now() - vesko.started), h]);
    applyTone();
  }
  canvas.addEventListener('pointerdown', () => { canvas.focus({ preventScroll: true }); startAudio(); });

  // --- The keyboard ------------------------------------------------------

  // F1 (the help page) arrives with its scan code, as key_f1 of platform/keyboard.h.
  const named = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127, Tab: 9, F1: 0x3b00 };
  const noStroke = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
    'ScrollLock', 'Dead', 'Compose', 'Process', 'Unidentified', 'F5', 'F12']);
  // The stroke's character code as the PC's keyboard gives it, 0 for a key
  // without a character, null for what is no stroke for the program
  // (modifiers, the browser's own shortcuts with Ctrl, Alt or Meta).
  function codeOf(e) {
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGr) return null;
    if (e.key in named) return named[e.key];
    if (noStroke.has(e.key)) return null;
    if ([...e.key].length === 1) {
      const c = e.key.codePointAt(0);
      return c >= 32 && c <= 255 && c !== 127 ? c : null;  // the PC has no code beyond Latin-1
    }
    return 0;  // cursor, function and other keys without a character
  }
  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!vesko.running || e.target.closest('form')) return;
    const code = codeOf(e);
    if (code === null) return;
    e.preventDefault();  // space, cursor keys and Tab must not scroll or move the focus
    startAudio();
    Module._vesko_key(code);
  });

  // --- The voyage ----------------------------------------------------------

  function say(html, again) {
    notice.innerHTML = html;
    if (again) {
      notice.insertAdjacentHTML('beforeend',
        '<br><button type="button" id="again">Opnieuw zeilen / Sail again</button>' +
        (recorded() ? '<button type="button" id="save-end">Reis bewaren / Save voyage</button>' : '') +
        '<button type="button" id="other">Andere keuze / Other choice</button>');
      if (recorded()) document.getElementById('save-end').addEventListener('click', saveVoyage);
      document.getElementById('again').addEventListener('click', () => location.reload());
      document.getElementById('other').addEventListener('click', () => { location.search = ''; });
      document.getElementById('again').focus();
    }
    notice.hidden = false;
  }
  const escape = (t) => t.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));

  function ended(code) {
    // The recording is closed by now; its last state stays with the page.
    finalVoyage = recorded();
    save.hidden = !finalVoyage;
    vesko.running = false;
    vesko.exitStatus = code;
    speaker(0);
    if (audio) audio.context.suspend();
    if (code === 0) {
      status.textContent = 'De reis is geëindigd. / The voyage has ended.';
      say('De reis is geëindigd.<br>The voyage has ended.', true);
    } else {
      const why = replay ? 'De reis kon niet afgespeeld worden. / The voyage could not be replayed.'
                         : 'De reis kon niet beginnen. / The voyage could not start.';
      status.textContent = why;
      say(why + '<br><code>' + escape(vesko.errors.join('\n')) + '</code>', true);
    }
  }

  const voyage = ['scenery', 'x', 'y', 'seed', 'notitle', 'keys', 'replay'].some((k) => params.has(k));
  if (!voyage) return;
  const args = commandLine();
  if (typeof args === 'string') {
    vesko.errors.push(args);
    ended(2);
    return;
  }
  status.textContent = 'Laden … / Loading …';
  window.Module = {
    arguments: args,
    veskoPresent: present,
    veskoSpeaker: speaker,
    veskoShot: (name) => { vesko.shots[name] = context.getImageData(0, 0, 640, 350).data; },
    veskoReplayOver: () => {
      vesko.replayOver = true;
      status.textContent = 'Afgespeeld: vaar verder. / Replayed: sail on.';
    },
    preRun: [() => {
      if (!replay) return;
      Module.FS.mkdir(replayDir);
      Module.FS.writeFile(replayDir + '/' + replay.name, bytesOf(replay.bytes));
    }],
    print: (t) => console.log(t),
    printErr: (t) => { vesko.errors.push(t); console.warn(t); },
    onRuntimeInitialized: () => {
      vesko.running = true;
      save.hidden = false;
      status.textContent = replay
        ? 'Afspelen: Esc stopt. / Replaying: Escape stops.'
        : 'Varen: klik op het beeld voor geluid. / Sailing: click the picture for sound.';
      canvas.focus({ preventScroll: true });
    },
    onExit: ended,
    onAbort: (what) => { vesko.errors.push(String(what)); ended(3); },
  };
  const script = document.createElement('script');
  script.src = 'vesko.js';
  document.body.appendChild(script);
})();
