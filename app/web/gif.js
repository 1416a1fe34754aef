// The replay page's GIF: the session it holds, from step A to step B, one frame a step.
// The frames come from a second replay program in a frame kept out of sight
// (gif_player.html): the same player steps the same script, and the same drawing draws each
// frame, read back with readPixels; the page's own program plays on untouched. The player
// runs in slices of a few milliseconds between the page's frames, and the encoding in a
// worker (gif_worker.js), so the page keeps drawing and its buttons answer; Cancel stops both.
// The picture is the part of the view the liquid can reach: the whole width, and from the
// floor up to the ceiling (y 100) and 3 units more, the 344 lowest of the view's 500 rows.
// The player takes its own copy of the script when Make is pressed, and a player that stops
// short of the span's last step (its store out of memory) ends the job in words.
// The crop's rows at full size (world y 0 to 103.2), the hundredths a frame, the longest GIF
// and its most frames: the table the programs have (script/session_limits.hpp, as the build
// writes limits.js), which the page hands to gifPanel.
let kRows, kDelay, kLongest, kMostFrames;
// Around the drawing, the basin's walls and floor as the pages draw them beside the canvas, so
// that a GIF alone shows the liquid in its basin; "bare canvas" leaves the drawing alone.
const kWall = 6;                  // the walls' and floor's thickness at full size, as site.css's
const kWallColour = [0x4a, 0x5a, 0x6a];  // #basin's walls
const kBytesAFrame = { full: 2600, half: 500 };  // as measured on the shipped session
// The latest first step: the player reaches it only by playing every step before it, some
// thousands a second (about 2 minutes for a million steps of the shipped session's liquid).
const kLatestStart = 1000000;
const kSlice = 14;                // ms of the player's work a frame of the page's, at most
const kLeast = 1;                 // ms a slice when the page's frames come late (one step at least)
const kAhead = 8;                 // frames sent and not yet encoded, at most

import { replayProgram } from './program.js';
import { savedName } from './startup.js';

let win = null, doc = null;  // the page's, as gifPanel is given them
const $ = (id) => doc.getElementById(id);
let job = null;   // the GIF being made
let shownFor = -1;  // the session (the number of its load) the span's fields were filled for
let typed = false;  // the visitor has set the span since they were filled
let saved = null;   // the last GIF's address

// What the panel says, and of what kind: a refusal or failure looks like one, a GIF made does
// not.
function say(text, kind = '') {
  $('gif-message').textContent = text;
  $('gif-message').className = kind;
}

// The GIF's picture: the drawing's crop and, unless bare, the walls and floor around it.
function picture(half, bare) {
  const width = half ? 250 : 500, rows = half ? kRows / 2 : kRows;
  const wall = bare ? 0 : (half ? kWall / 2 : kWall);
  return { width, rows, wall, outWidth: width + 2 * wall, outRows: rows + wall };
}

function megabytes(bytes) {
  return bytes >= 1e6 ? (bytes / 1e6).toFixed(1) + ' MB' : Math.max(1, Math.round(bytes / 1e3)) + ' kB';
}

let pageModule = null;  // the page's program (its emscripten Module), as gifPanel is given it
let seeks = null;       // the page's seeks (timeline.js), held off while a GIF is made
const program = () => pageModule;
// A replay program's state, as the page reads it (replayState's record).
const stateOf = (module) => replayProgram(module).state();
const ready = () => program() && program().ctx && replayProgram(program()).started() &&
                    stateOf(program()).loaded;

// The span as the fields have it: { from, to } or the words that refuse it. Before the session
// is loaded its length is not known, and only the span's own bounds are held to.
function span() {
  const total = ready() ? stateOf(program()).stepsInScript : null;
  const from = Number($('gif-from').value), to = Number($('gif-to').value);
  // Taken over, the replay has let go of its script: the GIF's player would get none.
  if (ready() && stateOf(program()).takenOver) {
    return { refused: 'the liquid is yours since the take-over: load the session again to ' +
                      'make a GIF of it' };
  }
  if (total === 0) return { refused: 'this session has no steps to make a GIF of' };
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 1 || from > to ||
      (total !== null && to > total)) {
    return { refused: total === null ? 'choose a first step from 1, no later than the last'
                                     : `choose steps from 1 to ${total}, the first no later than the last` };
  }
  const frames = to - from + 1;
  if (frames > kMostFrames) {
    return { refused: `a GIF holds at most ${kLongest} s, ${kMostFrames} steps; steps ${from} ` +
                      `to ${to} are ${frames} (${(frames * kDelay / 100).toFixed(1)} s): ` +
                      'choose a shorter span' };
  }
  if (from > kLatestStart) {
    return { refused: `steps ${from} to ${to} start too late: a GIF starts by step ` +
                      `${kLatestStart}, since its player plays every step before its first, ` +
                      'some thousands a second' };
  }
  return { from, to, frames };
}

function about() {
  const chosen = span();
  if (chosen.refused) return chosen.refused;
  const half = $('gif-half').checked, shape = picture(half, $('gif-bare').checked);
  const bytes = chosen.frames * kBytesAFrame[half ? 'half' : 'full'];
  // A guess until frames are made: more motion makes larger frames.
  return `${chosen.frames} frames, ${(chosen.frames * kDelay / 100).toFixed(1)} s, ` +
         `${shape.outWidth} x ${shape.outRows}, about ${megabytes(bytes)} if it moves ` +
         'as much as the shipped session';
}

// The estimate as the fields are now; while a GIF is made, its progress has the line, and once
// one is made, nothing until the fields change: its real size is said beside it.
let madeShown = false;
function showAbout() {
  if (!job && !madeShown) $('gif-about').textContent = about();
}
function fieldsChanged() {
  madeShown = false;
  showAbout();
}

// The fields follow the session the page holds: the whole of each new one, said when it
// replaces another. A span the visitor typed while the first was still on its way is kept.
function follow(state) {
  if (state.loads === shownFor) return;
  const replaced = shownFor > 0, total = state.stepsInScript;
  shownFor = state.loads;
  $('gif-to').max = $('gif-from').max = total;
  if (typed && !replaced) return showAbout();
  $('gif-from').value = total > 0 ? 1 : 0;
  $('gif-to').value = Math.min(total, kMostFrames);
  if (replaced) say(`a new session: the span is now its steps 1 to ${$('gif-to').value}`);
  typed = false;
  fieldsChanged();
}

// Each frame, the page's program's state (null while it has none, or has failed).
function eachFrame(state) {
  const on = state !== null && !!program().ctx && state.loaded;
  $('gif-make').disabled = !on || job !== null;
  if (on) follow(state);
}

// The page's own drawing goes first: the player's slice of a frame halves whenever a frame of
// the page's comes late (half as long again as the shortest seen, the display's), or comes
// without the drawing the frame before it had (the page's own steps crowded out), and grows
// back slowly while they come on time. A page that stops drawing (paused, still, scrolled
// away) misses one frame's drawing and no more.
const pace = { slice: kSlice, last: 0, shortest: Infinity, drawn: 0, drew: false };
function paced(now) {
  const since = now - pace.last, drew = win.plivoraFrames !== pace.drawn;
  const missed = pace.drew && !drew;
  pace.last = now, pace.drawn = win.plivoraFrames, pace.drew = drew;
  if (since <= 0 || since > 1000) return;  // the first frame, or one after the page was hidden
  pace.shortest = Math.min(pace.shortest, since);
  pace.slice = since > 1.5 * pace.shortest || missed ? Math.max(kLeast, pace.slice / 2)
                                                     : Math.min(kSlice, pace.slice + 0.25);
}

// The next slice: just after the page's next frame is drawn, so that however slow the machine
// the player never takes more than a slice of a frame (a hidden page draws none: a task then).
const nextTask = () => new Promise((resolve) => {
  if (doc.hidden) setTimeout(resolve, 0);
  else win.requestAnimationFrame((now) => { paced(now); setTimeout(resolve, 0); });
});
const nextFrame = () => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

class Cancelled extends Error {}
// The player's store outgrew the memory it may hold: `message` says where.
class OutOfMemory extends Error {}

// The hidden frame with the GIF's player, once its program runs: the program and what the
// player may hold (gif_player.html's own bound).
async function openPlayer(half) {
  const frame = doc.createElement('iframe');
  frame.src = 'gif_player.html' + (half ? '?half' : '');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = 'position:fixed;left:-1000px;top:0;width:500px;height:500px;border:0;' +
                        'visibility:hidden;pointer-events:none';
  doc.body.appendChild(frame);
  job.frame = frame;
  for (;;) {
    await nextFrame();
    if (job.cancelled) throw new Cancelled();
    const player = frame.contentWindow && frame.contentWindow.plivoraGifPlayer;
    if (player && player.failed) throw new Error('the GIF\'s player could not start');
    if (player && player.module && player.module.ctx) return player;
  }
}

const gibibytes = (bytes) => (bytes / 2 ** 30).toFixed(0) + ' GiB';

// The script as the page held it when Make was pressed, loaded into the player as the page
// loaded it.
function loadInto(player, script) {
  const error = replayProgram(player.module).load([script], script.length, 'the session', false);
  if (error === null || /out of memory/.test(error)) {
    throw new OutOfMemory(`its player cannot hold the session in the ${gibibytes(player.most)} ` +
                          'it may have');
  }
  if (error) throw new Error(error);
  // A load unpauses; paused, the player's own frames only draw, and only gif.js steps it.
  if (!stateOf(player.module).paused) replayProgram(player.module).togglePause();
}

// The player's state, unless it has stopped short of `target` steps: its store out of memory,
// or its script at an end (which the copy taken at Make rules out, but a job never waits on a
// player that cannot go on). `before`: the steps it had played before its last advance.
function goingOn(player, target, before) {
  const state = stateOf(player.module);
  if (state.stepsPlayed >= target) return state;
  if (state.failure) {
    throw new OutOfMemory(`past step ${before}, the session's store outgrows the ` +
                          `${gibibytes(player.most)} its player may hold (${state.failure})`);
  }
  if (!state.loaded || state.ended) {
    throw new Error(`its player's session ended at step ${state.stepsPlayed}, ` +
                    `before step ${target}`);
  }
  return state;
}

const duration = (ms) => ms < 90e3 ? Math.max(1, Math.round(ms / 1e3)) + ' s'
                                   : Math.round(ms / 60e3) + ' min';

// The skip to the step before the span's first: its share on the bar and in words, with the
// time left once the pace is known.
function showSkip(played, target, began) {
  $('gif-progress').max = target;
  $('gif-progress').value = played;
  const spent = performance.now() - began;
  const left = spent > 1000 && played > 0
    ? `, about ${duration(spent * (target - played) / played)} left` : '';
  $('gif-about').textContent = `skipping to step ${target + 1}: ` +
                               `${Math.floor(100 * played / target)} %${left}`;
}

// Plays the player to `target` steps within slices; with `draw` each step's frame to `each`,
// without it the skip shown as it goes.
async function playTo(player, target, draw, each) {
  const began = performance.now();
  // A slice is a share of one frame of the page's, from its start: a wait for the encoder
  // within it counts, and only the page's next frame begins another (slices begun at each
  // frame the encoder answered kept the page from drawing). `cost`: the last advance's time;
  // a slice ends before one that would take it past its share.
  let start = began, cost = 0, first = true, state = goingOn(player, target, 0);
  while (state.stepsPlayed < target) {
    if (job.cancelled) throw new Cancelled();
    if (job.failed) throw job.failed;
    const now = performance.now();
    if (!first && now - start + cost > (doc.hidden ? kSlice : pace.slice)) {
      if (!draw) showSkip(state.stepsPlayed, target, began);
      await nextTask();
      start = performance.now(), first = true;
      continue;
    }
    if (draw && job.sent - job.written >= kAhead) {
      await job.drained();
      continue;
    }
    const before = state.stepsPlayed;
    const steps = draw ? 1 : Math.min(256, target - before);
    replayProgram(player.module).captureAdvance(steps, draw);
    state = goingOn(player, target, before);
    if (draw && state.stepsPlayed > before) each();
    cost = performance.now() - now, first = false;
  }
}

function readFrame(player, width, rows) {
  const gl = player.ctx, pixels = new Uint8Array(width * rows * 4);
  gl.readPixels(0, 0, width, rows, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  return pixels;
}

// The walls and floor alone, the drawing's place left for each frame to fill (bottom row
// first, as WebGL reads).
function basinAround(shape) {
  const out = new Uint8Array(shape.outWidth * shape.outRows * 4);
  for (let k = 0; k < out.length; k += 4) {
    out[k] = kWallColour[0], out[k + 1] = kWallColour[1], out[k + 2] = kWallColour[2];
    out[k + 3] = 255;
  }
  return out;
}

// A frame of the drawing placed in the basin: above the floor, between the walls.
function inBasin(pixels, shape, walls) {
  const out = walls.slice(), row = shape.width * 4;
  for (let y = 0; y < shape.rows; y++) {
    out.set(pixels.subarray(y * row, (y + 1) * row),
            ((y + shape.wall) * shape.outWidth + shape.wall) * 4);
  }
  return out;
}

// The frames encoded, on the bar and in words, with the whole GIF's size as the frames so far
// foretell it: the first is whole, each after it only what changed.
function showFrames() {
  $('gif-progress').max = job.frames;
  $('gif-progress').value = job.written;
  const each = job.written > 1 ? (job.size - job.first) / (job.written - 1) : 0;
  const whole = each ? `, about ${megabytes(job.first + each * (job.frames - 1))} in all` : '';
  const sofar = job.written ? `, ${megabytes(job.size)} so far` : '';
  $('gif-about').textContent = `frame ${job.written} of ${job.frames}${sofar}${whole}`;
}

function startWorker() {
  const worker = new Worker('gif_worker.js', { type: 'module' });
  let wake = null;
  job.drained = () => new Promise((resolve) => { wake = resolve; });
  job.wake = () => { if (wake) wake(), wake = null; };
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.written !== undefined) {
      job.written = message.written, job.size = message.size;
      if (job.written === 1) job.first = job.size;
      showFrames();
    }
    if (message.failed) job.failed = message.failed === 'memory' ? new RangeError('memory')
                                                                  : new Error(message.failed);
    if (message.gif) job.done(message.gif);
    if (wake) wake(), wake = null;
  };
  worker.onerror = (event) => {
    job.failed = new Error(event.message || 'the GIF\'s encoder could not start');
    if (wake) wake(), wake = null;
  };
  return worker;
}

// A frame once removed is garbage, but Chromium and WebKit collect it only when their
// collectors next see memory wanted, which on a page that allocates little may be long after:
// a player grown to a gigabyte would stay resident. A WebAssembly memory asked for and dropped
// at once, never touched and so never resident, is such a want: Chromium then collects the
// player's at once, WebKit often (else at its next full collection, at the latest when memory
// is next wanted). Not ArrayBuffers: WebKit zeroes one made where freed ones were, and the tab
// then held all 2 GiB asked for besides the player's (3.1 GiB, in 5 of 12 GIFs in a row); a
// memory's pages are the system's, zero until the program writes them.
const kLargePlayer = 256 << 20;  // bytes; a player this large is worth a collection
function wantMemory(bytes) {
  let memory = null;
  try {
    memory = new WebAssembly.Memory({ initial: Math.ceil(bytes / 65536) });
  } catch {
    // an engine that cannot lend so much is short of memory, and collects anyway
  }
  return memory ? memory.buffer.byteLength : 0;
}

// The job's worker and player go at once; the player's drawing first, which the browser
// would otherwise keep among its few WebGL contexts until it collects the frame.
function finishUp() {
  if (!job) return;
  if (job.worker) job.worker.terminate();
  if (job.frame) {
    let held = 0;
    if (job.player) {
      const lose = job.player.module.ctx.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      held = job.player.module.HEAPU8.length;
    }
    job.frame.remove();
    if (held >= kLargePlayer) setTimeout(() => wantMemory(2 * held), 0);
  }
  job = null;
  seeks.hold('gif', null);
  $('gif-progress').hidden = $('gif-cancel').hidden = true;
  showAbout();
}

async function make() {
  if (job || !ready()) return;
  const chosen = span();
  if (chosen.refused) return say('refused: ' + chosen.refused, 'refused');
  const half = $('gif-half').checked, shape = picture(half, $('gif-bare').checked);
  const walls = shape.wall ? basinAround(shape) : null;
  say('');
  $('gif-made').hidden = true;
  madeShown = false;
  job = { frames: chosen.frames, sent: 0, written: 0, size: 0, first: 0, cancelled: false,
          failed: null };
  // The span was chosen on the session as it plays; the timeline waits until the GIF is made.
  seeks.hold('gif', 'refused: a GIF of this session is being made; seek once it is made or ' +
              'cancelled');
  const mine = job;
  $('gif-progress').removeAttribute('value');  // under way, no share of it known yet
  $('gif-progress').hidden = $('gif-cancel').hidden = false;
  $('gif-about').textContent = 'starting';
  try {
    // The session as it is now: one loaded while the player starts is not this GIF's.
    let script = replayProgram(program()).script().slice();
    const gifDone = new Promise((resolve) => { mine.done = resolve; });
    job.worker = startWorker();
    job.worker.postMessage({ start: { width: shape.outWidth, height: shape.outRows,
                                      delay: kDelay * 10 } });
    const player = job.player = await openPlayer(half);
    loadInto(player, script);
    script = null;
    await playTo(player, chosen.from - 1, false);
    showFrames();
    await playTo(player, chosen.to, true, () => {
      const drawn = readFrame(player.module, shape.width, shape.rows);
      const pixels = walls ? inBasin(drawn, shape, walls) : drawn;
      mine.worker.postMessage({ frame: pixels.buffer }, [pixels.buffer]);
      mine.sent++;
    });
    const digest = replayProgram(player.module).digestNow();
    job.worker.postMessage({ finish: { comment: `Plivora, steps ${chosen.from} to ${chosen.to}` +
                                                ` of the session\n${digest}` } });
    const bytes = await Promise.race([gifDone, (async () => {
      while (!mine.failed && !mine.cancelled) await mine.drained();
      throw mine.cancelled ? new Cancelled() : mine.failed;
    })()]);
    const name = savedName('gif');
    if (saved) URL.revokeObjectURL(saved);
    saved = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));
    $('gif-save').href = saved;
    $('gif-save').download = name;
    $('gif-save').textContent = `Save ${name}`;
    $('gif-preview').src = saved;
    $('gif-preview').alt = `the GIF made: steps ${chosen.from} to ${chosen.to}, ` +
                           `${shape.outWidth} x ${shape.outRows}`;
    $('gif-made').hidden = false;
    madeShown = true;
    $('gif-about').textContent = '';
    say(`made: ${chosen.frames} frames, ${shape.outWidth} x ${shape.outRows}, ` +
        `${megabytes(bytes.byteLength)}, ${digest}`, 'made');
    win.plivoraGif = { name, bytes: new Uint8Array(bytes), digest };
  } catch (error) {
    if (error instanceof Cancelled) say('the GIF was cancelled');
    else if (error instanceof OutOfMemory) {
      say('out of memory making the GIF: ' + error.message, 'refused');
    } else if (error instanceof RangeError) {
      say('out of memory making the GIF: try a shorter span or half size', 'refused');
    } else say('the GIF could not be made: ' + (error && error.message || error), 'refused');
  } finally {
    if (job === mine) finishUp();
  }
}

function cancel() {
  if (!job) return;
  job.cancelled = true;
  if (job.wake) job.wake();  // a wait for the encoder ends at once
}

// The panel of the page `win` whose program is `Module`, whose seeks are `pageSeeks` and whose
// limits are `limits` (limits.js); the page hands its program's state to the returned frame()
// once a frame.
export function gifPanel({ win: pageWindow, Module, seeks: pageSeeks, limits }) {
  win = pageWindow;
  doc = win.document;
  pageModule = Module;
  seeks = pageSeeks;
  ({ kGifRowsOf500: kRows, kGifDelay: kDelay, kGifLongestSeconds: kLongest,
     kGifMostFrames: kMostFrames } = limits);
  job = saved = null;
  shownFor = -1;
  typed = madeShown = false;
  $('gif-make').onclick = make;
  $('gif-cancel').onclick = cancel;
  for (const id of ['gif-from', 'gif-to']) {
    for (const event of ['input', 'change']) {
      $(id).addEventListener(event, () => {
        typed = true;
        fieldsChanged();
      });
    }
  }
  for (const id of ['gif-half', 'gif-bare']) $(id).addEventListener('change', fieldsChanged);
  return { frame: eachFrame };
}
