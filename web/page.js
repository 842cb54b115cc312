// The page around vesko.js: the voyage's choices from the URL, the canvas,
// the keyboard and the touch controls, the engine tone through Web Audio,
// full screen, the voyage file recorded and one to replay, a voyage kept
// when the page is left, the service worker, and the end. window.vesko
// holds what the page saw (pictures, tone, end, the recorded voyage, what
// the program waits for) for a look from outside, as the browser tests take
// it.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const play = $('play');
  const notice = $('notice');
  const status = $('status');
  const choices = $('choices');
  const padLeft = $('pad-left');
  const padRight = $('pad-right');
  const context = canvas.getContext('2d');
  const picture = context.createImageData(640, 350);
  const F1 = 0x3b00;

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
    // What the program waits for, as the touch controls follow it: 'title',
    // 'question', 'dialog', 'sailing' or 'map'; paused and help within sailing.
    mode: null,
    paused: false,
    help: false,
    keysRead: [],       // every key the program read, in order
    keysSent: [],       // every key the page sent it
    held: false,        // the tab is hidden: the voyage and the tone wait
    link: null,         // an address that sails this voyage again
    titleShown: false,  // the title picture is on the canvas before the program draws
    voyage: () => { const b = recorded(); return b && latin1(b); },  // the voyage file so far
    tone: () => audio ? { hz: audio.osc.frequency.value, gain: audio.gain.gain.value, state: audio.context.state }
                      : { hz: 0, gain: 0, state: 'none' },
  };

  // --- The form and the URL ---------------------------------------------

  const form = $('voyage');
  const sceneryField = $('scenery');
  const xField = $('x');
  const yField = $('y');
  const seedField = $('seed');
  const notitleField = $('notitle');
  // A scenery named in any case is the page's one of that name, as the
  // program finds it (fjord is FJORD).
  function chooseScenery(name) {
    const option = [...sceneryField.options].find((o) => o.value.toUpperCase() === String(name).toUpperCase());
    if (option) sceneryField.value = option.value;
  }
  // A scenery's stored start, from the sidecar packed into the program;
  // null until the program is loaded.
  function storedStart(name) {
    try {
      const text = latin1(Module.FS.readFile('/sceneries/' + name + '.geo'));
      const m = /^start[ \t]+(\S+)[ \t]+(\S+)[ \t\r]*$/m.exec(text);
      return m ? [m[1], m[2]] : null;
    } catch {
      return null;
    }
  }
  // Empty x and y sail from the scenery's own start, which shows as their
  // hint once the program is here.
  function showStoredStart() {
    const s = storedStart(sceneryField.value);
    xField.placeholder = s ? s[0] : 'eigen / own';
    yField.placeholder = s ? s[1] : 'eigen / own';
  }
  sceneryField.addEventListener('change', () => {
    xField.value = '';
    yField.value = '';
    showStoredStart();
  });
  if (params.has('scenery')) chooseScenery(params.get('scenery'));
  for (const name of ['x', 'y', 'seed', 'race', 'name']) if (params.has(name)) $(name).value = params.get(name);
  notitleField.checked = params.get('notitle') === '1';
  showStoredStart();
  // A key script belongs to the voyage of its address: shown, and not
  // carried on by "Set sail".
  if (params.has('keys')) {
    $('keys-first').hidden = false;
    $('keys-first').querySelector('code').textContent = params.get('keys');
  }
  // Empty fields stay out of the address, so that a linked voyage reads well.
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    setSail();
  });
  function setSail() {
    const out = new URLSearchParams();
    for (const [k, v] of new FormData(form)) if (v !== '') out.set(k, v);
    location.search = out.toString();
  }

  // --- Voyage files --------------------------------------------------------

  // The program records every voyage here (web/main.cpp), whole after
  // every pass; a voyage to replay goes into the directory beside it.
  const recording = '/voyage.txt';
  const replayDir = '/replay';
  const stored = 'vesko-replay';
  const interrupted = 'vesko-interrupted';
  // Bytes to a string of the same char codes and back, so that a voyage
  // file goes through session storage byte for byte.
  const latin1 = (bytes) => {
    let t = '';
    for (let i = 0; i < bytes.length; i += 0x8000) t += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return t;
  };
  const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const session = {
    get(k) { try { return JSON.parse(sessionStorage.getItem(k)); } catch { return null; } },
    set(k, v) { sessionStorage.setItem(k, JSON.stringify(v)); },
    drop(k) { try { sessionStorage.removeItem(k); } catch { /* none kept */ } },
  };

  // A voyage to replay is chosen on any page; the page is then loaded
  // again to sail it, and a reload sails it again.
  const replayField = $('replay');
  function replayVoyage(name, bytes) {
    try {
      session.set(stored, { name, bytes });
    } catch (e) {
      status.textContent = 'Dit bestand is te groot. / This file is too large. (' + e.name + ')';
      return;
    }
    location.search = new URLSearchParams({ replay: name }).toString();
  }
  replayField.addEventListener('change', async () => {
    const file = replayField.files[0];
    if (!file) return;
    // The name shows in messages about the file: plain characters only.
    let name = file.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(-80);
    if (/^\.*$/.test(name)) name = 'voyage.txt';
    replayVoyage(name, latin1(new Uint8Array(await file.arrayBuffer())));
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
  const headerField = (text, k) => (new RegExp('^' + k + ' (.*)$', 'm').exec(text) || [])[1] || '';
  const fileName = (text) => {
    const plain = (k) => headerField(text, k).replace(/[^A-Za-z0-9_-]/g, '_');
    return `voyage-${plain('scenery')}-${plain('seed')}.txt`;
  };
  function saveBytes(bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = fileName(latin1(bytes.subarray(0, 1024)));
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  function saveVoyage() {
    const bytes = recorded();
    if (bytes) saveBytes(bytes);
  }
  const save = $('save');
  save.addEventListener('click', saveVoyage);

  // A voyage with something sailed in it: a key read, or a pass without one.
  const sailedSome = (text) => !!text && !/\nkeys\n(end\n)?$/.test(text);
  // The voyage so far, kept in the tab's session storage whenever the page
  // may go (hidden, left, reloaded), so that the next page can offer it.
  function keepInterrupted() {
    if (!vesko.running || (replay && !vesko.replayOver)) return;
    const text = vesko.voyage();
    if (!sailedSome(text)) return;
    try {
      session.set(interrupted, { name: fileName(text), bytes: text });
    } catch { /* too large for the storage: only the question before leaving is left */ }
  }
  // The voyage a page left before its end, offered once.
  const left = session.get(interrupted);
  session.drop(interrupted);
  if (left && typeof left.bytes === 'string' && typeof left.name === 'string' && /^[A-Za-z0-9_.-]{1,100}$/.test(left.name)) {
    const offer = $('offer');
    offer.hidden = false;
    offer.textContent = `Een reis is onderbroken / A voyage was interrupted (${left.name}).`;
    const button = (text, title, act) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.title = title;
      b.addEventListener('click', act);
      offer.appendChild(b);
      return b;
    };
    button('Bewaren / Save', 'Download the interrupted voyage', () => saveBytes(bytesOf(left.bytes))).id = 'offer-save';
    button('Afspelen / Replay', 'Sail the interrupted voyage again', () => replayVoyage(left.name, left.bytes)).id = 'offer-replay';
  }

  // Refused before the program starts: the reason, and the field to mend.
  const refusal = (why, field) => ({ why, field });
  // The command line of the voyage, or a refusal.
  function commandLine() {
    if (params.has('replay')) {
      replay = session.get(stored);
      if (!replay || replay.name !== params.get('replay') || typeof replay.bytes !== 'string') {
        replay = null;
        return refusal('kies het reisbestand opnieuw / choose the voyage file again', replayField);
      }
      return ['--replay=' + replay.name];
    }
    const args = [];
    // A live race gives the scenery, the start and the seed; the program
    // checks the address and the name as it checks every option.
    const race = params.get('race') || '';
    if (race !== '') {
      args.push('--race=' + race);
      if (params.get('name')) args.push('--name=' + params.get('name'));
      if (params.get('notitle') === '1') args.push('--no-title');
      if (params.has('keys')) args.push('--keys=' + params.get('keys'));
      return args;
    }
    const seed = params.get('seed') || '';
    if (seed !== '') {
      if (!/^\d{1,5}$/.test(seed) || Number(seed) > 65535) return refusal('seed: 0 … 65535', seedField);
      args.push('--seed=' + seed);
    }
    if (params.get('notitle') === '1') args.push('--no-title');
    if (params.has('keys')) args.push('--keys=' + params.get('keys'));
    const scenery = params.get('scenery') || '';
    if (scenery !== '' && !/^[A-Za-z0-9_][A-Za-z0-9_.-]*$/.test(scenery)) return refusal('scenery: ' + scenery, sceneryField);
    const x = params.get('x') || '', y = params.get('y') || '';
    if ((x === '') !== (y === ''))
      return refusal('x en y horen bij elkaar: geef ze allebei of geen van beide / x and y go together: give both or neither',
                     x === '' ? xField : yField);
    // A start as the program reads one: km with at most six decimals.
    for (const [v, field] of [[x, xField], [y, yField]])
      if (v !== '' && !/^[+-]?\d{1,6}([.,]\d{1,6})?$/.test(v)) return refusal('x, y: ' + v, field);
    // A scenery alone sails from its own start, as on the command line.
    if (x !== '') args.push(scenery || 'NED', x, y);
    else if (scenery !== '') args.push(scenery);
    return args;
  }

  // --- The picture -------------------------------------------------------

  // As large as the room allows, at the 4:3 of the old monitor, with the
  // touch controls beside it (landscape) or below it (portrait).
  function fit() {
    const full = document.fullscreenElement === play;
    const touch = play.classList.contains('touch');
    const viewWidth = document.documentElement.clientWidth, viewHeight = window.innerHeight;
    const landscape = touch && viewWidth > viewHeight;
    play.classList.toggle('landscape', landscape);
    const gap = 6;
    const beside = landscape ? padLeft.offsetWidth + padRight.offsetWidth + 2 * gap : 0;
    const below = touch && !landscape ? Math.max(padLeft.offsetHeight, padRight.offsetHeight) + gap : 0;
    const top = full ? 0 : play.getBoundingClientRect().top + window.scrollY;
    const width = (full ? window.innerWidth - 8 : play.clientWidth) - beside;
    // Outside full screen: below the form, leaving the line of buttons in
    // sight (on a touch screen the controls come first).
    const height = (full ? window.innerHeight - 8 : viewHeight - top - (touch ? 4 : 48)) - below;
    // Upright, the picture takes the whole width and the controls follow
    // below, scrolled to if they must.
    const room = touch && !landscape ? Math.min(width, (viewHeight - top - 4) * 4 / 3) : Math.min(width, height * 4 / 3);
    const w = Math.max(Math.min(width, 240), Math.floor(room));
    canvas.style.width = w + 'px';
    canvas.style.height = Math.floor(w * 3 / 4) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  const fullscreenButton = $('fullscreen');
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!document.fullscreenEnabled) return;
    play.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      // Held in the way the screen is turned, where the browser allows it.
      const o = screen.orientation;
      if (o && o.lock) o.lock(o.type.startsWith('portrait') ? 'portrait' : 'landscape').catch(() => {});
    }).catch(() => {});
  }
  fullscreenButton.addEventListener('click', toggleFullscreen);

  function present(rgba) {
    picture.data.set(rgba);
    context.putImageData(picture, 0, 0);
    ++vesko.pictures;
    if (vesko.firstPicture === null) {
      for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) { vesko.firstPicture = performance.now(); break; }
      }
      // A race's program draws once it has joined.
      if (racing && vesko.firstPicture !== null && vesko.running) status.textContent = sailingText();
    }
    if (!vesko.link) showVoyage();
  }

  // The title screen as the program draws it (made at build time), on the
  // canvas at once while the program loads.
  function showTitle() {
    const image = new Image();
    image.onload = () => {
      if (vesko.pictures > 0) return;
      context.drawImage(image, 0, 0);
      vesko.titleShown = true;
    };
    image.src = 'title.png';
  }

  // --- The engine tone -----------------------------------------------------

  // Browsers start sound only after a key or a tap on the page.
  let audio = null;
  let hz = 0;
  function applyTone() {
    if (!audio) return;
    if (hz > 0) audio.osc.frequency.value = hz;
    audio.gain.gain.value = hz > 0 ? 0.12 : 0;
  }
  function startAudio() {
    if (!vesko.running || vesko.held) return;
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

  // --- Keys ----------------------------------------------------------------

  function send(code) {
    if (!vesko.running) return;
    vesko.keysSent.push(code);
    startAudio();
    Module._vesko_key(code);
  }

  // F1 (the help page) arrives with its scan code, as key_f1 of pc/keyboard.h.
  const named = { Escape: 27, Enter: 13, Backspace: 8, Delete: 127, F1 };
  // Tab is the browser's: it moves the focus (the program never used it).
  const noStroke = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
    'ScrollLock', 'Dead', 'Compose', 'Process', 'Unidentified', 'F5', 'F12', 'Tab']);
  // The stroke's character code as the PC's keyboard gives it, 0 for a key
  // without a character, null for what is no stroke for the program
  // (modifiers, the browser's own shortcuts with Ctrl, Alt or Meta, Tab).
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
  // Keys go to the program from the picture, the touch controls and the
  // page itself; a focused button, link or field keeps its own keys.
  const takesKeys = (t) => t === canvas || t === document.body || t === document.documentElement ||
                           !!(t && t.closest && t.closest('.pad'));
  // A button of the page pressed with the mouse or a finger leaves the focus
  // where it was, so that the keys typed next still sail; reached with Tab,
  // it takes Enter and space as a button does.
  document.querySelector('.controls').addEventListener('mousedown', (e) => {
    if (vesko.running && e.target.closest('button')) e.preventDefault();
  });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!vesko.running) {
      // The landing page's picture sets sail as the button does.
      if (!voyage && e.target === canvas && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        setSail();
      }
      return;
    }
    if (!takesKeys(e.target)) return;
    const code = codeOf(e);
    if (code === null) return;
    e.preventDefault();  // space and cursor keys must not scroll the page
    send(code);
  });

  // --- Touch controls ------------------------------------------------------

  // The controls for each thing the program waits for. Every one sends the
  // key the keyboard would (k: the character, or the name of a key without
  // one), so that a voyage sailed by taps is recorded, saved and replayed
  // as any other. l: the Dutch label, s: a smaller second line, t: the
  // English title; r: repeats while held, as the key held down does.
  const rudder = [
    { label: 'Roer / rudder' },
    { k: ',', l: '◀ 5°', s: 'bb', t: 'Rudder 5° to port', r: true },
    { k: '/', l: '|', s: 'midden', t: 'Rudder amidships' },
    { k: '.', l: '5° ▶', s: 'sb', t: 'Rudder 5° to starboard', r: true },
    { k: '<', l: '◀ 1°', s: 'bb', t: 'Rudder 1° to port', r: true },
    { gap: true },
    { k: '>', l: '1° ▶', s: 'sb', t: 'Rudder 1° to starboard', r: true },
  ];
  const sails = [
    { label: 'Zeil en schoot / sail, sheet' },
    { k: 'z', l: 'kies', s: 'fok/groot', t: 'Choose jib or mainsail (yellow on the dial)' },
    { k: '(', l: 'zeil −', s: 'minder', t: 'Less sail, by 0.2', r: true },
    { k: ')', l: 'zeil +', s: 'meer', t: 'More sail, by 0.2', r: true },
    { k: '[', l: 'aan', s: '10°', t: 'Sheet in by 10°', r: true },
    { k: '=', l: 'los', s: 'schoot', t: 'Sheet fully out (89°)' },
    { k: ']', l: 'vier', s: '10°', t: 'Sheet out by 10°', r: true },
    { k: '{', l: 'aan', s: '2°', t: 'Sheet in by 2°', r: true },
    { gap: true },
    { k: '}', l: 'vier', s: '2°', t: 'Sheet out by 2°', r: true },
  ];
  const looks = [
    { label: 'Kijken / look' },
    { k: '7', l: '↖', s: '45° bb', t: 'Look 45° to port' },
    { k: '8', l: '↑', s: 'vooruit', t: 'Look ahead' },
    { k: '9', l: '↗', s: '45° sb', t: 'Look 45° to starboard' },
    { k: '4', l: '←', s: 'bb', t: 'Look to port' },
    { k: 'Space', l: 'kaart', t: 'The map' },
    { k: '6', l: '→', s: 'sb', t: 'Look to starboard' },
    { k: '1', l: '↙', s: 'bb achter', t: 'Look to the port quarter' },
    { k: '2', l: '↓', s: 'achteruit', t: 'Look astern' },
    { k: '3', l: '↘', s: 'sb achter', t: 'Look to the starboard quarter' },
  ];
  const stop = { k: 'Escape', l: 'stop', s: 'Esc', t: 'End the voyage (asks first)', cls: 'wide stop', confirm: true };
  const engine = (paused) => [
    { label: 'Motor / engine' },
    { k: 'a', l: 'achter', s: 'langzaam', t: 'Engine slow astern' },
    { k: 's', l: 'motor', s: 'aan / uit', t: 'Engine on (600) or off' },
    { k: 'd', l: 'vooruit', s: 'langzaam', t: 'Engine slow ahead' },
    { k: 'm', l: 'vol', s: 'of half', t: 'Full power (1200) or slow (600)' },
    { k: 'F1', l: 'hulp', s: 'F1', t: 'Help: the keys and the instruments' },
    // Paused, the next key goes on; Enter is one that does nothing else.
    paused ? { k: 'Enter', l: 'verder', s: 'pauze uit', t: 'Go on (the pause ends with the next key)' }
           : { k: 'p', l: 'pauze', t: 'Pause until the next key' },
    stop,
  ];
  const mapKeys = [
    { label: 'Kaart / map' },
    { k: '+', l: '+', s: 'in', t: 'Zoom in', r: true },
    { k: '-', l: '−', s: 'uit', t: 'Zoom out', r: true },
    { k: '5', l: 'alles', s: 'overzicht', t: 'The whole scenery' },
    { k: '0', l: 'boot', s: 'terug', t: 'Back to the boat' },
    { k: '.', l: 'boot hier', s: 'naar het midden', t: 'Move the boat to the centre of the map', cls: 'half' },
  ];
  const pan = [
    { label: 'Schuiven / pan' },
    ...[['7', '↖'], ['8', '↑'], ['9', '↗'], ['4', '←'], null, ['6', '→'], ['1', '↙'], ['2', '↓'], ['3', '↘']].map((p) =>
      p ? { k: p[0], l: p[1], t: 'Pan the map', r: true } : { k: 'Space', l: 'terug', s: 'beeld', t: 'Back to the view' }),
  ];
  const digits = [['7', '8', '9'], ['4', '5', '6'], ['1', '2', '3']].flat().map((d) => ({ k: d, l: d, t: d }));
  const layouts = {
    title: { right: [{ k: 'Enter', l: 'verder', s: 'een toets', t: 'Go on (any key)', cls: 'big' }] },
    question: {
      right: [{ label: 'Eigen afmetingen? / your own dimensions?' },
        { k: 'j', l: 'Ja', t: 'Yes: enter the dimensions of your yacht', cls: 'big' },
        { k: 'n', l: 'Nee', t: 'No: sail the standard yacht', cls: 'big' }],
    },
    dialog: {
      right: [{ label: 'Afmetingen / dimensions' }, ...digits,
        { k: ',', l: ',', t: 'Decimal comma' }, { k: '0', l: '0', t: '0' }, { k: 'Backspace', l: '⌫', t: 'Backspace', r: true },
        { k: 'Enter', l: 'Enter', s: 'volgende', t: 'Enter: the next dimension', cls: 'wide' }],
    },
    sailing: { left: [...rudder, ...sails], right: [...looks, ...engine(false)] },
    paused: { left: [...rudder, ...sails], right: [...looks, ...engine(true)] },
    map: { left: mapKeys, right: pan },
    replay: { right: [{ ...stop, l: 'stop', t: 'End the replay (asks first)', cls: 'big stop' }] },
  };
  const codes = { Enter: 13, Escape: 27, Backspace: 8, Space: 32, F1 };
  const codeOfKey = (k) => (k in codes ? codes[k] : k.charCodeAt(0));

  let repeat = null;
  function stopRepeat() {
    if (!repeat) return;
    clearTimeout(repeat.timer);
    repeat.button.classList.remove('held');
    repeat = null;
  }
  function press(button, padKey, e) {
    e.preventDefault();
    stopRepeat();
    if (padKey.confirm) {
      askStop();
      return;
    }
    const code = codeOfKey(padKey.k);
    send(code);
    button.classList.add('held');
    repeat = { button, timer: 0 };
    if (button.setPointerCapture && e.pointerId !== undefined) button.setPointerCapture(e.pointerId);
    if (!padKey.r) return;
    // As the keyboard repeats a held key: after 400 ms, ten a second.
    const again = () => {
      send(code);
      repeat.timer = setTimeout(again, 100);
    };
    repeat.timer = setTimeout(again, 400);
  }
  function makeButton(padKey) {
    const b = document.createElement('button');
    b.type = 'button';
    b.tabIndex = -1;  // the keyboard has its own keys; Tab goes to the page's buttons
    b.title = padKey.t;
    b.dataset.key = padKey.k;
    if (padKey.cls) b.className = padKey.cls;
    b.textContent = padKey.l;
    if (padKey.s) b.appendChild(document.createElement('small')).textContent = padKey.s;
    b.addEventListener('pointerdown', (e) => press(b, padKey, e));
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(end, stopRepeat);
    // A click without a pointer (an assistive technology) is one stroke.
    b.addEventListener('click', (e) => { if (e.detail === 0) { if (padKey.confirm) askStop(); else send(codeOfKey(padKey.k)); } });
    b.addEventListener('contextmenu', (e) => e.preventDefault());
    return b;
  }
  function fillPad(pad, items) {
    pad.replaceChildren(...(items || []).map((item) => {
      if (item.label) {
        const l = document.createElement('div');
        l.className = 'label';
        l.textContent = item.label;
        return l;
      }
      if (item.gap) return document.createElement('span');
      return makeButton(item);
    }));
    pad.hidden = !items || items.length === 0;
  }

  // Touch controls on a touch screen, or when asked for (kept for the next
  // visit); the button turns them on and off.
  const touchButton = $('touch');
  let touchOn = (() => {
    try {
      const kept = localStorage.getItem('vesko-touch');
      if (kept) return kept === 'on';
    } catch { /* no storage */ }
    return matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  })();
  touchButton.addEventListener('click', () => {
    touchOn = !touchOn;
    try { localStorage.setItem('vesko-touch', touchOn ? 'on' : 'off'); } catch { /* no storage */ }
    renderPads();
  });

  let shownLayout = null;
  function layoutName() {
    if (!vesko.running || !touchOn) return null;
    if (replay && !vesko.replayOver) return 'replay';
    if (vesko.mode === 'sailing' && vesko.paused) return 'paused';
    return vesko.mode;
  }
  function renderPads() {
    touchButton.setAttribute('aria-pressed', String(touchOn));
    const name = layoutName();
    play.classList.toggle('touch', !!name);
    if (name !== shownLayout) {
      shownLayout = name;
      stopRepeat();
      const layout = (name && layouts[name]) || {};
      fillPad(padLeft, layout.left);
      fillPad(padRight, layout.right);
      padRight.classList.toggle('solo', !layout.left);
    }
    fit();
  }

  // The program's reads, whatever typed the key (the page, a key script, a
  // replay), tell what it waits for next: the title screen takes any key,
  // the question only j or n, the dialog until the program sails; sailing,
  // p pauses until a key with a character, F1 shows help until any key, r
  // takes one more key, and the map holds until space or ".".
  let bearing = false;
  function keyRead(code) {
    vesko.keysRead.push(code);
    const c = String.fromCharCode(code & 0xff);
    switch (vesko.mode) {
      case 'title':
        vesko.mode = 'question';
        break;
      case 'question':
        if (c === 'j' || c === 'J') vesko.mode = 'dialog';
        else if (c === 'n' || c === 'N') vesko.mode = 'sailing';
        break;
      case 'map':
        if (c === ' ' || c === '.') vesko.mode = 'sailing';
        break;
      case 'sailing':
        if (bearing) bearing = false;
        else if (vesko.help) vesko.help = false;
        else if (code === F1) vesko.help = true;
        else {
          if (vesko.paused && (code & 0xff) !== 0) vesko.paused = false;
          if (c === 'p') vesko.paused = true;
          else if (c === ' ') vesko.mode = 'map';
          else if (c === 'r') bearing = true;
        }
        break;
      default:
        break;
    }
    renderPads();
  }
  // The program sails its passes: the dialog is over.
  function passing() {
    if (vesko.mode === 'dialog' || vesko.mode === 'title' || vesko.mode === 'question') vesko.mode = 'sailing';
    renderPads();
  }

  // A tap on the picture is "any key" where the program waits for one (the
  // title screen, the pause, the help page); on the landing page it sets sail.
  canvas.addEventListener('pointerdown', (e) => {
    canvas.focus({ preventScroll: true });
    if (!vesko.running) {
      if (!voyage && e.button === 0) setSail();
      return;
    }
    startAudio();
    if (touchOn && !(replay && !vesko.replayOver) &&
        (vesko.mode === 'title' || (vesko.mode === 'sailing' && (vesko.paused || vesko.help)))) send(13);
  });

  // --- The voyage ----------------------------------------------------------

  const escape = (t) => t.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  // The notice over the picture, with its buttons ([text, id, action]); the
  // first gets the focus once it shows.
  function say(html, buttons = []) {
    notice.innerHTML = html;
    if (buttons.length) notice.appendChild(document.createElement('br'));
    for (const [text, id, act] of buttons) {
      const b = notice.appendChild(document.createElement('button'));
      b.type = 'button';
      b.id = id;
      b.textContent = text;
      b.addEventListener('click', act);
    }
    notice.hidden = false;
    if (buttons.length) $(buttons[0][1]).focus({ preventScroll: true });
  }
  function unsay() {
    notice.hidden = true;
    notice.replaceChildren();
  }
  // Escape from a control asks first: a stray tap must not end the voyage.
  function askStop() {
    say('De reis beëindigen?<br>End the voyage?', [
      ['Nee, verder / No, sail on', 'stop-no', () => { unsay(); canvas.focus({ preventScroll: true }); }],
      ['Ja, stoppen / Yes, stop', 'stop-yes', () => { unsay(); send(27); }],
    ]);
  }
  // Back to the form to mend what was refused, on this page.
  function backToForm(field) {
    unsay();
    choices.open = true;
    (field || sceneryField).focus();
  }

  // The voyage in the form, in the summary line and as a link.
  const linkButton = $('link');
  function showVoyage() {
    const text = vesko.voyage();
    if (!text) return;
    const scenery = headerField(text, 'scenery'), start = headerField(text, 'start').split(' ');
    const seed = headerField(text, 'seed'), title = headerField(text, 'title');
    if (!scenery || start.length !== 2 || !seed) return;
    chooseScenery(scenery);
    [xField.value, yField.value] = start;
    seedField.value = seed;
    notitleField.checked = title === 'no';
    const q = new URLSearchParams({ scenery, x: start[0], y: start[1], seed });
    if (title === 'no') q.set('notitle', '1');
    if (params.has('keys') && !replay) q.set('keys', params.get('keys'));
    vesko.link = location.origin + location.pathname + '?' + q;
    $('sailing-now').textContent = `— ${scenery} ${start[0]} ${start[1]}, seed ${seed}${replay ? ' (afspelen / replay)' : ''}`;
    linkButton.hidden = false;
    showStoredStart();
  }
  linkButton.addEventListener('click', () => {
    const link = vesko.link;
    const shown = () => {
      status.innerHTML = `<a href="${escape(link)}">${escape(link)}</a>`;
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(() => {
        shown();
        status.insertAdjacentText('afterbegin', 'Gekopieerd / copied: ');
      }, shown);
    } else {
      shown();
    }
  });

  function ended(code, why) {
    // The recording is closed by now; its last state stays with the page.
    finalVoyage = recorded();
    save.hidden = !finalVoyage;
    vesko.running = false;
    vesko.exitStatus = code;
    speaker(0);
    if (audio) audio.context.suspend();
    renderPads();
    session.drop(interrupted);
    if (code === 0) {
      status.textContent = 'De reis is geëindigd. / The voyage has ended.';
      say('De reis is geëindigd.<br>The voyage has ended.', [
        ['Opnieuw zeilen / Sail again', 'again', () => location.reload()],
        ...(finalVoyage ? [['Reis bewaren / Save voyage', 'save-end', saveVoyage]] : []),
        ['Andere keuze / Other choice', 'other', () => { location.search = ''; }],
      ]);
      return;
    }
    const what = why || (replay ? 'De reis kon niet afgespeeld worden. / The voyage could not be replayed.'
                                : 'De reis kon niet beginnen. / The voyage could not start.');
    status.textContent = what.replace(/<br>/g, ' ');
    say(what + '<br><code>' + escape(vesko.errors.join('\n')) + '</code>',
        [['Terug naar de keuze / Back to the choices', 'back', () => backToForm(refused || (replay ? replayField : null))]]);
  }
  let refused = null;  // the field whose value was refused

  const voyage = ['scenery', 'x', 'y', 'seed', 'notitle', 'keys', 'replay', 'race'].some((k) => params.has(k));
  const racing = !params.has('replay') && !!params.get('race');
  renderPads();

  // The page's files kept for a visit with no network; a new version is
  // fetched while a page runs (the worker looks for one at every load) and
  // takes over at the next load.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    const updating = !!navigator.serviceWorker.controller;  // not on the first visit: nothing to replace
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!updating) return;
      $('offer').hidden = false;
      $('offer').textContent = 'Een nieuwe versie staat klaar; die geldt vanaf het volgende laden. / ' +
                               'A new version is ready; it takes effect on the next load.';
    });
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').then((registration) => registration.update()).catch(() => {});
    });
  }

  if (!voyage) {
    choices.open = true;
    showTitle();
    status.textContent = 'Kies een scenery en vaar uit, of tik op het beeld. / Choose a scenery and set sail, or tap the picture.';
    canvas.title = 'Uitvaren / Set sail';
    fit();
    return;
  }

  function fail(why, field) {
    refused = field || null;
    ended(2, why);
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('Deze browser kan geen WebAssembly uitvoeren: open de pagina in een recente browser.<br>' +
         'This browser cannot run WebAssembly: open the page in a current browser.');
    return;
  }
  const args = commandLine();
  if (!Array.isArray(args)) {
    vesko.errors.push(args.why);
    fail(null, args.field);
    return;
  }
  // While sailing the form folds away; the summary line names the voyage
  // (a race by its name: the race gives the rest).
  choices.open = false;
  if (racing) $('sailing-now').textContent = '— wedstrijd / race ' + params.get('race').replace(/^.*\//, '');
  const titled = replay ? /^title yes$/m.test(replay.bytes.slice(0, 1024)) : params.get('notitle') !== '1';
  vesko.mode = titled ? 'title' : 'sailing';
  if (titled) showTitle();
  status.textContent = 'Laden … / Loading …';
  let initialized = false;
  window.Module = {
    arguments: args,
    veskoPresent: present,
    veskoSpeaker: speaker,
    veskoShot: (name) => { vesko.shots[name] = context.getImageData(0, 0, 640, 350).data; },
    veskoRead: keyRead,
    veskoPassing: passing,
    // The race's link, when the page joins one (race.js, over mqtt.js).
    veskoRace: null,
    veskoReplayOver: () => {
      vesko.replayOver = true;
      status.textContent = 'Afgespeeld: vaar verder. / Replayed: sail on.';
      renderPads();
    },
    preRun: [() => {
      if (!replay) return;
      Module.FS.mkdir(replayDir);
      Module.FS.writeFile(replayDir + '/' + replay.name, bytesOf(replay.bytes));
    }],
    print: (t) => console.log(t),
    printErr: (t) => { vesko.errors.push(t); console.warn(t); },
    onRuntimeInitialized: () => {
      initialized = true;
      vesko.running = true;
      save.hidden = racing;  // a race is not recorded
      status.textContent = replay ? 'Afspelen: Esc stopt. / Replaying: Escape stops.'
        : racing && vesko.firstPicture === null ? 'Verbinden met de wedstrijd … / Joining the race …'
        : sailingText();
      canvas.focus({ preventScroll: true });
      renderPads();
      // A tab hidden before the program came waits from the start.
      if (document.visibilityState === 'hidden') hold(true);
    },
    onExit: (code) => ended(code),
    onAbort: (what) => {
      vesko.errors.push(String(what));
      // Before the runtime stands, an abort is the program's file itself.
      ended(3, initialized ? null
        : 'vesko.wasm ontbreekt of is beschadigd: laad de pagina opnieuw; helpt dat niet, dan mist de site een bestand.<br>' +
          'vesko.wasm is missing or damaged: reload the page; if that does not help, the site lacks a file.');
    },
  };

  // A hidden tab holds the voyage and the tone, as the pause does, without a
  // key in the voyage; shown again, it sails on.
  function hold(on) {
    if (!vesko.running || vesko.held === on) return;
    vesko.held = on;
    if (Module._vesko_hold) Module._vesko_hold(on ? 1 : 0);
    if (audio) {
      if (on) audio.context.suspend();
      else audio.context.resume();
    }
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') keepInterrupted();
    hold(document.visibilityState === 'hidden');
  });
  window.addEventListener('pagehide', keepInterrupted);
  // Leaving or reloading in the middle of a voyage asks first (the voyage
  // so far is kept for the next page as well).
  window.addEventListener('beforeunload', (e) => {
    if (!vesko.running || (replay && !vesko.replayOver) || !sailedSome(vesko.voyage())) return;
    keepInterrupted();
    e.preventDefault();
    e.returnValue = '';
  });

  function sailingText() {
    return touchOn ? 'Varen: tik op het beeld voor geluid. / Sailing: tap the picture for sound.'
                   : 'Varen: klik op het beeld voor geluid. / Sailing: click the picture for sound.';
  }

  // The program's script, and before it a race's link and its MQTT client.
  const load = (src) => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(src));
    document.body.appendChild(script);
  });
  (racing ? load('mqtt.min.js').then(() => load('race.js')) : Promise.resolve())
    .then(() => {
      if (racing) Module.veskoRace = window.veskoRaceLink(window.mqtt);
      return load('vesko.js');
    })
    .catch((e) => {
      vesko.errors.push(e.message + ': not loaded');
      ended(3, e.message + ' kon niet geladen worden: laad de pagina opnieuw; helpt dat niet, dan mist de site een bestand.<br>' +
               e.message + ' could not be loaded: reload the page; if that does not help, the site lacks a file.');
    });
})();
