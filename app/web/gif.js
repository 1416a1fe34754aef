// The replay page's GIF: the session it holds, from step A to step B, one frame a step.
// The frames come from a second replay program in a frame kept out of sight
// (gif_player.html): the same player steps the same script, and the same drawing draws each
// frame, read back with readPixels; the page's own program plays on untouched. The player
// runs in slices of a few milliseconds between the page's frames, and the encoding in a
// worker (gif_worker.js), so the page keeps drawing and its buttons answer; Cancel stops both.
// The picture is the part of the view the liquid can reach: the whole width, and from the
// floor up to the ceiling (y 100) and 3 units more, the 344 lowest of the view's 500 rows.
const kRows = 344;                // the crop's rows at full size (world y 0 to 103.2)
const kDelay = 2;                 // hundredths a frame: the live page's 60 a second, as near as
                                  // a GIF may (under 2, browsers play 10)
const kLongest = 60;              // seconds of frames, at most
const kMostFrames = kLongest * 100 / kDelay;
const kBytesAFrame = { full: 2600, half: 500 };  // as measured on the shipped session
const kSlice = 8;                 // ms of the player's work a frame of the page's
const kAhead = 8;                 // frames sent and not yet encoded, at most

import { replayProgram } from './program.js';

const $ = (id) => document.getElementById(id);
let job = null;   // the GIF being made
let shownFor = -1;  // the session (the number of its load) the span's fields were filled for
let typed = false;  // the visitor has set the span since they were filled
let saved = null;   // the last GIF's address

function say(text) { $('gif-message').textContent = text; }

function fileName(now) {
  const two = (n) => (n < 10 ? '0' : '') + n;
  return 'plivora-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' +
         two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.gif';
}

function megabytes(bytes) {
  return bytes >= 1e6 ? (bytes / 1e6).toFixed(1) + ' MB' : Math.max(1, Math.round(bytes / 1e3)) + ' kB';
}

const program = () => window.Module;
// A replay program's state, as the page reads it (replayState's record).
const stateOf = (module) => replayProgram(module).state();
const ready = () => program() && program().ctx && replayProgram(program()).started() &&
                    stateOf(program()).loaded;

// The span as the fields have it: { from, to } or the words that refuse it. Before the session
// is loaded its length is not known, and only the span's own bounds are held to.
function span() {
  const total = ready() ? stateOf(program()).stepsInScript : null;
  const from = Number($('gif-from').value), to = Number($('gif-to').value);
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
  return { from, to, frames };
}

function about() {
  const chosen = span();
  if (chosen.refused) return chosen.refused;
  const half = $('gif-half').checked, size = half ? 250 : 500;
  const bytes = chosen.frames * kBytesAFrame[half ? 'half' : 'full'];
  return `${chosen.frames} frames, ${(chosen.frames * kDelay / 100).toFixed(1)} s, ` +
         `${size} x ${Math.round(kRows * size / 500)}, about ${megabytes(bytes)}`;
}

// The estimate as the fields are now; while a GIF is made, its progress has the line.
function showAbout() {
  if (!job) $('gif-about').textContent = about();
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
  showAbout();
}

function watch() {
  const on = ready();
  $('gif-make').disabled = !on || job !== null;
  if (on) follow(stateOf(program()));
  requestAnimationFrame(watch);
}

// The next slice: just after the page's next frame is drawn, so that however slow the machine
// the player never takes more than a slice of a frame (a hidden page draws none: a task then).
const nextTask = () => new Promise((resolve) => {
  if (document.hidden) setTimeout(resolve, 0);
  else requestAnimationFrame(() => setTimeout(resolve, 0));
});
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

class Cancelled extends Error {}

// The hidden frame with the GIF's player, once its program runs.
async function openPlayer(half) {
  const frame = document.createElement('iframe');
  frame.src = 'gif_player.html' + (half ? '?half' : '');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = 'position:fixed;left:-1000px;top:0;width:500px;height:500px;border:0;' +
                        'visibility:hidden;pointer-events:none';
  document.body.appendChild(frame);
  job.frame = frame;
  for (;;) {
    await nextFrame();
    if (job.cancelled) throw new Cancelled();
    const player = frame.contentWindow && frame.contentWindow.plivoraGifPlayer;
    if (player && player.failed) throw new Error('the GIF\'s player could not start');
    if (player && player.module && player.module.ctx) return player.module;
  }
}

// The page's script into the player's memory, loaded as the page loaded it.
function loadInto(player) {
  const script = replayProgram(program()).script();
  const error = replayProgram(player).load([script], script.length, 'the session', false);
  if (error === null) throw new RangeError('out of memory');
  if (error) throw new Error(error);
  // A load unpauses; paused, the player's own frames only draw, and only gif.js steps it.
  if (!stateOf(player).paused) replayProgram(player).togglePause();
}

// Plays the player to `target` steps within slices; with `draw` each step's frame to `each`.
async function playTo(player, target, draw, each) {
  let start = performance.now();
  while (stateOf(player).stepsPlayed < target) {
    if (job.cancelled) throw new Cancelled();
    if (job.failed) throw job.failed;
    if (performance.now() - start > kSlice || (draw && job.sent - job.written >= kAhead)) {
      await (draw && job.sent - job.written >= kAhead ? job.drained() : nextTask());
      start = performance.now();
      continue;
    }
    const before = stateOf(player).stepsPlayed;
    const steps = draw ? 1 : Math.min(256, target - before);
    replayProgram(player).captureAdvance(steps, draw);
    if (draw && stateOf(player).stepsPlayed > before) each();
  }
}

function readFrame(player, width, rows) {
  const gl = player.ctx, pixels = new Uint8Array(width * rows * 4);
  gl.readPixels(0, 0, width, rows, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  return pixels;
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
      $('gif-progress').value = job.written;
      $('gif-about').textContent = `frame ${job.written} of ${job.frames}, ${megabytes(job.size)} so far`;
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

function finishUp() {
  if (!job) return;
  if (job.worker) job.worker.terminate();
  if (job.frame) job.frame.remove();
  job = null;
  $('gif-progress').hidden = $('gif-cancel').hidden = true;
  showAbout();
}

async function make() {
  if (job || !ready()) return;
  const chosen = span();
  if (chosen.refused) return say('refused: ' + chosen.refused);
  const half = $('gif-half').checked, width = half ? 250 : 500, rows = half ? kRows / 2 : kRows;
  say('');
  $('gif-save').hidden = true;
  job = { frames: chosen.frames, sent: 0, written: 0, size: 0, cancelled: false, failed: null };
  const mine = job;
  $('gif-progress').max = chosen.frames;
  $('gif-progress').value = 0;
  $('gif-progress').hidden = $('gif-cancel').hidden = false;
  $('gif-about').textContent = 'starting';
  try {
    const gifDone = new Promise((resolve) => { mine.done = resolve; });
    job.worker = startWorker();
    job.worker.postMessage({ start: { width, height: rows, delay: kDelay * 10 } });
    const player = await openPlayer(half);
    loadInto(player);
    await playTo(player, chosen.from - 1, false);
    await playTo(player, chosen.to, true, () => {
      const pixels = readFrame(player, width, rows);
      mine.worker.postMessage({ frame: pixels.buffer }, [pixels.buffer]);
      mine.sent++;
    });
    const digest = replayProgram(player).digestNow();
    job.worker.postMessage({ finish: { comment: `Plivora, steps ${chosen.from} to ${chosen.to}` +
                                                ` of the session\n${digest}` } });
    const bytes = await Promise.race([gifDone, (async () => {
      while (!mine.failed && !mine.cancelled) await mine.drained();
      throw mine.cancelled ? new Cancelled() : mine.failed;
    })()]);
    const name = fileName(new Date());
    if (saved) URL.revokeObjectURL(saved);
    saved = URL.createObjectURL(new Blob([bytes], { type: 'image/gif' }));
    $('gif-save').href = saved;
    $('gif-save').download = name;
    $('gif-save').textContent = `Save ${name}`;
    $('gif-save').hidden = false;
    say(`made: ${chosen.frames} frames, ${megabytes(bytes.byteLength)}, ${digest}`);
    window.plivoraGif = { name, bytes: new Uint8Array(bytes), digest };
  } catch (error) {
    if (error instanceof Cancelled) say('the GIF was cancelled');
    else if (error instanceof RangeError) {
      say('out of memory making the GIF: try a shorter span or half size');
    } else say('the GIF could not be made: ' + (error && error.message || error));
  } finally {
    if (job === mine) finishUp();
  }
}

function cancel() {
  if (!job) return;
  job.cancelled = true;
  if (job.wake) job.wake();  // a wait for the encoder ends at once
}

$('gif-make').onclick = make;
$('gif-cancel').onclick = cancel;
for (const id of ['gif-from', 'gif-to']) {
  for (const event of ['input', 'change']) {
    $(id).addEventListener(event, () => {
      typed = true;
      showAbout();
    });
  }
}
$('gif-half').addEventListener('change', showAbout);
requestAnimationFrame(watch);
