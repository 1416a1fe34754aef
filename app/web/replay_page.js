// The replay page (replay.html): a script from a file, a path on this site (?trace=) or a
// share link's fragment, played to the bit by the replay program, then live. This is the
// page's one module: it starts the program, reads its state once a frame and hands it to the
// timeline's bar (replay_controls.js) and the GIF panel (gif.js).
import { controls } from './controls_table.js';
import { offerFullScreen } from './fullscreen.js';
import { gifPanel } from './gif.js';
import { keyMap } from './key_map.js';
import { keyboardPointer, pointerWords, stirring } from './keyboard_pointer.js';
import * as limits from './limits.js';
import { replayProgram } from './program.js';
import { timelineBar } from './replay_controls.js';
import { saveAndShare } from './save_share.js';
import { readFragment } from './share_link.js';
import { codeRan, focusOnPress, registerWorker, startProgram, supported, writeStage }
  from './startup.js';
import { kSecond, seeks } from './timeline.js';

const $ = (id) => document.getElementById(id);
// The keys table's rows: the stirring keys are keyboard_pointer.js's, the rest the page's own.
const stirRows = controls.filter((row) => stirring.includes(row.name));
const pageRows = controls.filter((row) => !stirring.includes(row.name));
writeStage(document, pointerWords(stirRows));
// ?embed: the canvas alone, the session played again and again (?embed=live goes on live
// after it), and nothing kept in its visitor's browser.
const embed = new URLSearchParams(location.search).get('embed');
const embedded = embed !== null;
if (embedded) document.documentElement.className = 'embed';
let program = null;
let timeline = null;  // the seeks (timeline.js), the bar's and the keys'
let bar = null, gif = null;  // the timeline's bar and the GIF panel, handed each frame's state
let ready = false;  // the program is running; until then, and after it failed, no control acts
let chosen = 0;     // the last load asked for: only it may hand its script over
// A script named by ?trace= on its way: its name as shown, and when the server last sent any
// of it. A server that goes silent is said to be waited for, and given up on after kSilentMs.
let waiting = null;
const kSilentMs = 20000;
const kQuietMs = 3000;  // silent this long, the words say how long it has been
// The session a page with none offers to play.
const kOffered = 'sessions/stir.trace';
// The embed taken over goes back to its session, played from the start, after this long
// without a press, a touch or a key; ?idle= (seconds, the embed's alone) says another, at most
// what a timer holds (2^31 - 1 ms, about 24.8 days): a longer delay wraps to none at all.
const kIdleMs = (() => {
  const asked = Number(new URLSearchParams(location.search).get('idle'));
  return embedded && asked > 0 ? Math.min(asked * 1000, 2 ** 31 - 1) : 60000;
})();
let takenAt = null;   // the step the visitor took over at, while the liquid is theirs
let seekShown = null;  // { step, digest } of the last seek, while the page is still there
let original = null;  // the embed's session, to go back to once its visitor has gone

// Every load starts here: the one before it, if still on its way, is no longer waited for.
function begin() {
  waiting = null;
  return ++chosen;
}

function say(text) {
  $('message').textContent = text;
  $('panel').classList.toggle('said', text !== '');  // the embed shows the panel for it alone
}

// What the script printed stays in the program's memory; the download is made of it only when
// it is asked for, so that a frame never copies it.
const download = { size: -1, url: null };
function makeDownload() {
  const state = program.state();
  if (state.printedSize === download.size) return;
  if (download.url) URL.revokeObjectURL(download.url);
  download.url = URL.createObjectURL(new Blob([program.printed(state)], { type: 'text/plain' }));
  download.size = state.printedSize;
  $('printed').href = download.url;
}

// What the status says while a script named by ?trace= is on its way.
function waitingWords() {
  const quiet = performance.now() - waiting.heard;
  return quiet < kQuietMs ? 'loading ' + waiting.shown
                          : 'still waiting for ' + waiting.shown + ': nothing has arrived for ' +
                            Math.floor(quiet / 1000) + ' s';
}

// The status, the pause button and the speed as the program has them now; called by every
// action that changes them, so that no one reads a stale word until the next frame.
function showState(state = program.state()) {
  const text = !state.loaded ? (waiting ? waitingWords() : 'No script yet')
             : takenAt !== null ? 'taken over at step ' + takenAt + ', live and recording'
             : state.seeking !== null ? 'seeking to step ' + state.seeking + ' of ' +
                                        state.stepsInScript
             : state.ended ? 'live'
             : 'step ' + state.stepsPlayed + ' of ' + state.stepsInScript;
  $('status').textContent = text + (state.paused ? ', paused' : '');
  $('pause').textContent = state.paused ? 'Resume' : 'Pause';
  $('speed').textContent = state.speed + (state.speed === 1 ? ' step' : ' steps') + ' a frame';
}

// Any load stops what played, and says why if it failed; what was taken over goes with it.
function settle(text) {
  download.size = -1;
  $('printed').hidden = true;
  $('digest').textContent = '';
  takenAt = seekShown = null;
  timeline.hold('taken over', null);
  $('save').hidden = $('share').hidden = true;
  showLink(null);
  say(text);
  showState();
}

function fail(text) {
  program.stop();
  settle(text);
}

// Hands the script's bytes to the program; its message, if any, is the trace tool's. `name`
// is a file's (shown quoted) unless `quoted` is false.
function load(chunks, size, name, quoted = true) {
  const error = program.load(chunks, size, name, quoted);
  if (error === null) return fail('plivora-trace: out of memory reading ' + program.shown(name));
  settle(error);
  if (embedded && !error) original = program.script().slice();
}

// A file chosen or dropped while the program is still starting is played once it runs, not
// dropped unseen.
let waitingFile = null;
function fileChosen(file) {
  if (ready) loadFile(file);
  else waitingFile = file;
}

function loadFile(file) {
  const mine = begin();
  if (file.size > program.largest()) return fail(program.tooLarge(file.name));
  file.arrayBuffer().then((buffer) => {
    if (mine === chosen) load([new Uint8Array(buffer)], buffer.byteLength, file.name);
  }, (error) => {
    if (mine === chosen) fail('cannot read ' + program.shown(file.name) + ': ' + error.message);
  });
}

// The body counted as it comes, refused as soon as it passes the limit: a body without a
// length, or one compressed far below it, is never held whole. `heard()` is told of each part.
function readBounded(response, name, heard) {
  const largest = program.largest();
  const refusal = { refused: program.tooLarge(name) };
  if (Number(response.headers.get('Content-Length') || 0) > largest) throw refusal;
  const reader = response.body.getReader(), chunks = [];
  let size = 0;
  function next() {
    return reader.read().then((part) => {
      heard();
      if (part.done) return { chunks, size };
      size += part.value.length;
      if (size > largest) {
        reader.cancel();
        throw refusal;
      }
      chunks.push(part.value);
      return next();
    });
  }
  return next();
}

// Only a path on this site: no scheme, no host, nothing that resolves elsewhere.
function loadNamed(name) {
  const mine = begin();
  if (name === '') return fail('?trace= names no script: give a path on this site');
  let url = null;
  if (!/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(name) && !/^[/\\]{2}/.test(name) &&
      name.indexOf('\\') < 0) {
    try {
      url = new URL(name, location.href);
    } catch {
      url = null;
    }
  }
  if (!url || url.origin !== location.origin) {
    return fail('refused: ' + program.shown(name) + ' is not a path on this site');
  }
  const shown = program.shown(name), control = new AbortController();
  let timer = 0, silent = false;
  const heard = () => {
    clearTimeout(timer);
    if (mine !== chosen) return control.abort();  // a later load has taken over
    waiting = { shown, heard: performance.now() };
    timer = setTimeout(() => {
      silent = true;
      control.abort();
    }, kSilentMs);
  };
  heard();
  showState();
  fetch(url, { credentials: 'same-origin', redirect: 'error', signal: control.signal })
    .then((response) => {
      heard();
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return readBounded(response, name, heard);
    }).then((body) => {
      if (mine !== chosen) return;
      waiting = null;
      load(body.chunks, body.size, name);
    }).catch((error) => {
      if (mine !== chosen) return;
      waiting = null;
      fail(silent ? 'cannot read ' + shown + ': nothing arrived for ' + kSilentMs / 1000 + ' s'
                  : error.refused || 'cannot read ' + shown + ': ' + error.message);
    }).finally(() => clearTimeout(timer));
}

// A session in the address's fragment, as the live page's Share makes it; played as a file.
function loadFragment() {
  const text = location.hash.slice(1);
  if (!text) return;
  const mine = begin();
  readFragment(text, program.largest(), () => mine === chosen).then((read) => {
    if (read.abandoned) return;
    if (read.refusal) return fail(read.refusal);
    if (read.tooLarge) return fail(program.tooLarge('the link', false));
    load(read.chunks, read.size, 'the link', false);
  });
}

// Once a frame, while the program runs: its state read once, and handed to what shows it.
function frame() {
  requestAnimationFrame(frame);
  if (!ready) return gif.frame(null);
  let state = program.state();
  if (state.failure) {
    fail(state.failure);  // which stops it: said once
    state = program.state();
  }
  showState(state);
  offer(state);
  // The digest of the step a seek landed on, while it is still shown; the script's last,
  // once it has ended. The liquid taken over shows the digest of what Save or Share gave.
  // Paused since, a step with '.' shows its own.
  if (seekShown && !state.ended && state.paused && state.stepsPlayed !== seekShown.step) {
    seekShown = { step: state.stepsPlayed, digest: program.digestNow() };
  } else if (seekShown && (state.ended || state.stepsPlayed !== seekShown.step)) {
    seekShown = null;
    if (!state.ended && takenAt === null) $('digest').textContent = '';
  }
  const digest = seekShown ? seekShown.digest : state.digest.trim();
  if (takenAt === null && digest && $('digest').textContent !== digest) {
    $('digest').textContent = digest;
  }
  const any = state.printedSize > 0, cut = state.printedCut;
  if ($('printed').hidden === any) $('printed').hidden = !any;
  if (cut !== !$('cut').hidden) $('cut').hidden = !cut;
  if (window.plivoraFrames > 0) bar.frame(state);
  gif.frame(state);
}

function andShow(act) {
  return () => {
    if (!ready) return;
    timeline.flush();
    act();
    showState();
  };
}
const actions = keyMap(pageRows, 'replayPage', {
  pause: andShow(() => program.togglePause()),
  playAgain: andShow(() => {
    program.restart();
    seekShown = null;
    $('digest').textContent = '';
  }),
  faster: andShow(() => program.faster()),
  slower: andShow(() => program.slower()),
  stepOnce: andShow(() => program.stepOnce()),
  takeOver: andShow(takeOver),
  secondBack: () => timeline.seekBy(-kSecond),
  secondOn: () => timeline.seekBy(kSecond),
  toStart: () => timeline.seekTo(0),
  toEnd: () => timeline.seekTo(Infinity),
});
// The timeline's keys act from anywhere on the page but a text field or the focused canvas.
const seekKeys = new Set(['[', ']', 'Home', 'End'].map((key) => actions[key]));

// The liquid live from the state shown, and recorded from there: Save and Share then give
// the script up to this step and what the visitor did since.
function takeOver() {
  const state = program.state();
  if (!state.loaded || takenAt !== null) return;
  if (embedded) program.setLooping(false);  // the visitor's liquid never starts again alone
  const refused = program.takeOver();
  if (refused) {
    if (embedded && embed !== 'live') program.setLooping(true);
    return say(refused);
  }
  // Taken over where a seek under way was to land: the program says the step it took over at.
  const at = program.state().stepsInScript;
  takenAt = at;
  seekShown = null;
  timeline.hold('taken over', 'the liquid is yours since step ' + at + ': the timeline is ' +
                              'the session\'s as it was; load it again to seek in it');
  $('digest').textContent = '';
  $('save').hidden = $('share').hidden = embedded;
  say('');
}

// As the live page's Save and Share: the session taken over, as a file or as a link.
function showLink(href) {
  $('link').textContent = href || '';
  if (href) $('link').href = href;
  else $('link').removeAttribute('href');
}

// A page with no session, none on its way and nothing said, offers one.
function offer(state) {
  const none = !embedded && !state.loaded && !waiting && $('message').textContent === '';
  if ($('offer').hidden === none) $('offer').hidden = !none;
}

// The embed's visitor: a press, a touch or a key takes over where it is; a minute without
// any gives the embed back to its session, from the start. With ?embed=live the liquid gone
// live after its session is the visitor's already: a press stirs it, and takes nothing over.
let idleTimer = 0;
function visited() {
  if (!ready || (embed === 'live' && takenAt === null && program.state().ended)) return;
  if (takenAt === null) takeOver();
  if (takenAt === null) return;
  clearTimeout(idleTimer);
  idleTimer = setTimeout(goneIdle, kIdleMs);
}

function goneIdle() {
  if (takenAt === null || !original) return;
  const bytes = original;
  program.setLooping(embed !== 'live');
  begin();
  load([bytes], bytes.length, 'the session', false);
}

// The program could not be fetched, compiled or started, or stopped on a fault: said in words,
// and the controls stay still.
function broken(what) {
  ready = false;
  $('status').textContent = 'The replay program is not running';
  say(what + '; reload the page to try again');
  for (const id of ['pause', 'restart', 'slower', 'faster', 'file', 'takeover', 'save', 'share',
                    'offer']) {
    $(id).disabled = true;
  }
  $('canvas').hidden = true;  // the sentence stands where the canvas was
  $('failed').textContent = 'The replay could not run: ' + what + '. Reload the page to try again.';
  $('failed').hidden = false;
}

codeRan(document);
if (!embedded) registerWorker(window);
if (supported(window)) {
  const Module = startProgram(window, {
    names: { script: 'replay.js', wasm: 'replay.wasm', program: 'the replay program' },
    running: () => ready,
    broken,
    module: {
      canvas: $('canvas'),
      onRuntimeInitialized() {
        ready = true;
        if (embedded) program.setLooping(embed !== 'live');
        const name = new URLSearchParams(location.search).get('trace');
        if (name !== null) loadNamed(name);
        loadFragment();
        if (waitingFile) loadFile(waitingFile);  // chosen since the page opened: the latest
        waitingFile = null;
        $('takeover').disabled = false;
      },
    },
  });
  program = replayProgram(Module);
  timeline = seeks({
    program, tell: say, nextFrame: (f) => requestAnimationFrame(f),
    after: (step, state) => {
      seekShown = { step, digest: program.digestNow() };
      if (!state.ended) $('digest').textContent = seekShown.digest;
      say('');
      showState(state);
    },
  });
  bar = timelineBar({ win: window, bar: $('progress'), timeline: $('timeline'),
                     indexed: $('indexed'), seeks: timeline });
  gif = gifPanel({ win: window, Module, seeks: timeline, limits });
  requestAnimationFrame(frame);
  document.addEventListener('keydown', (event) => {
    // Keys held with Ctrl, Alt or Meta are the browser's: reload, zoom, and the like.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const on = event.target.tagName;
    if (on === 'INPUT' || on === 'TEXTAREA' || !ready) return;
    const act = actions[event.key];
    if (!act || (event.target === $('canvas') && seekKeys.has(act))) return;
    event.preventDefault();
    act();
  });
  if (embedded) {
    // Before the program sees them: the press that takes over is the visitor's first input.
    for (const asked of ['pointerdown', 'touchstart', 'keydown'])
      window.addEventListener(asked, visited, { capture: true });
    window.addEventListener('pointermove', (event) => {
      if (event.buttons && takenAt !== null) visited();
    }, { capture: true });
  }
  $('takeover').onclick = actions.t;
  const buttons = saveAndShare({
    win: window, session: () => program.session(), link: $('link'), showLink, say,
    showDigest: (text) => { $('digest').textContent = text; },
  });
  $('save').onclick = () => ready && takenAt !== null && buttons.save();
  $('share').onclick = () => ready && takenAt !== null && buttons.share();
  $('offer').onclick = () => {
    if (ready) loadNamed(kOffered);
  };
  focusOnPress(window, $('canvas'));
  keyboardPointer(window, $('canvas'), stirRows, 'replayPage');
  $('pause').onclick = actions[' '];
  $('restart').onclick = actions.r;
  $('faster').onclick = actions['+'];
  $('slower').onclick = actions['-'];
  window.addEventListener('hashchange', () => {
    if (ready) loadFragment();
  });
  for (const asked of ['focus', 'pointerdown', 'click', 'contextmenu'])
    $('printed').addEventListener(asked, makeDownload);
  $('file').onchange = function () {
    if (this.files[0]) fileChosen(this.files[0]);
  };
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer.files[0]) fileChosen(event.dataTransfer.files[0]);
  });
} else {
  $('canvas').hidden = true;
  $('panel').hidden = true;
  $('unsupported').hidden = false;
}
offerFullScreen({ doc: document, stage: $('stage'), enter: $('fullscreen'),
                  leave: $('leave-fullscreen'), allowed: () => !$('canvas').hidden,
                  refused: () => {
                    $('message').textContent = 'This browser did not allow full screen here.';
                  } });
