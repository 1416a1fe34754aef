// The live page's controls, each a button and a key as plivora-record has them: space pauses
// and resumes the stepping while the recording goes on, r restarts from the block (a restart
// line in the session, so a shared link replays it), f shows the basin on the whole screen
// with the canvas backed by the screen's pixels, i saves a PNG of the canvas named as Save
// names the session, b goes five seconds back (300 steps, to the start at most) and the
// session goes on from there. They act once the program runs: the page's Save button is enabled then,
// and disabled again when the program fails, and these follow it.
const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
import { controls } from './controls_table.js';
import { keyMap } from './key_map.js';
import { stirring } from './keyboard_pointer.js';
import { liveProgram } from './program.js';
import { downloadFile } from './startup.js';
import { isFull, offerFullScreen, toggleFullScreen } from './fullscreen.js';

const module = () => window.Module;  // the page's program, set up by live_page.js
const program = () => liveProgram(module());
const buttons = ['pause', 'restart', 'back', 'fullscreen', 'snapshot'];
const kBack = 300;  // steps: five seconds at the page's pace

function running() {
  return !$('save').disabled && !canvas.hidden;
}

function tell(text) {
  $('state').textContent = text;
}

function showPaused() {
  const paused = program().paused();
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  tell(paused ? 'Paused: the liquid stands still, and what you do is still recorded.' : '');
}

function pause() {
  program().setPaused(!program().paused());
  showPaused();
}

// Paused from the start, for a browser that asks for less motion; said with how to start.
export function startPaused() {
  program().setPaused(true);
  $('pause').textContent = 'Resume';
  tell('Paused, as this browser asks for less motion: space or Resume sets the liquid going.');
}

function restart() {
  program().restart();
  tell(program().paused()
    ? 'Restarted from the block, and still paused: Resume or space sets it going.'
    : 'Restarted from the block; the session goes on recording.');
}

// What the session holds goes back with the liquid: Save and Share give what is shown.
function back() {
  const went = program().back(kBack);
  if (went.refusal) return tell(went.refusal);
  tell('Back to step ' + went.steps + ': the session goes on from there' +
       (program().paused() ? ', once resumed.' : '.'));
}

// The backing store sized to the canvas as shown, in the screen's pixels, while in full
// screen; the size it had before comes back after. Checked every frame: an engine may resize
// the page in steps on the way in and out, with or without an event for each.
let normal = null;

function backTo(width, height) {
  if (canvas.width === width && canvas.height === height) return;
  canvas.width = width;
  canvas.height = height;
  module().ctx.viewport(0, 0, width, height);  // as a desktop window's resize does
}

function sharpen() {
  requestAnimationFrame(sharpen);
  if (!module() || !module().ctx || canvas.hidden) return;
  const full = isFull();
  if (full) {
    const shown = canvas.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
    if (!normal) normal = [canvas.width, canvas.height];
    backTo(Math.round(shown.width * ratio), Math.round(shown.height * ratio));
  } else if (normal) {
    backTo(normal[0], normal[1]);
  }
}
requestAnimationFrame(sharpen);

const refused = () => tell('This browser did not allow full screen here.');
const fullscreen = () => toggleFullScreen($('stage'), refused);

// WebGL clears its canvas once a frame is shown, so the frame is drawn again and read at once.
function snapshot() {
  program().draw();
  canvas.toBlob((blob) => {
    if (!blob) return tell('The picture could not be made.');
    tell('The picture is saved as ' + downloadFile(document, blob, 'png') + '.');
  }, 'image/png');
}

const actions = keyMap(controls.filter((row) => !stirring.includes(row.name)), 'livePage', { pause, restart, back, fullScreen: fullscreen,
                                                snapshot });
$('pause').onclick = () => running() && pause();
$('restart').onclick = () => running() && restart();
$('back').onclick = () => running() && back();
offerFullScreen({ stage: $('stage'), enter: $('fullscreen'), leave: $('leave-fullscreen'),
                  allowed: running, refused });
$('snapshot').onclick = () => running() && snapshot();

document.addEventListener('keydown', (event) => {
  // Keys held with Ctrl, Alt or Meta are the browser's; space and Enter on a focused control
  // press that control.
  if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
  const act = actions[event.key.length === 1 ? event.key.toLowerCase() : event.key];
  const on = event.target && event.target.tagName;
  if (!act || on === 'INPUT' || on === 'TEXTAREA' || !running()) return;
  if (event.key === ' ' && (on === 'BUTTON' || on === 'A')) return;
  event.preventDefault();
  act();
});

// The controls follow Save: enabled once the program runs, disabled when it has failed.
function follow() {
  const on = running();
  buttons.forEach((id) => { $(id).disabled = !on; });
  if (!on && isFull()) fullscreen();
}
new MutationObserver(follow).observe($('save'), { attributes: true, attributeFilter: ['disabled'] });
new MutationObserver(follow).observe(canvas, { attributes: true, attributeFilter: ['hidden'] });
follow();

// What the digest is for, said once there is one; its room is kept from the start.
new MutationObserver(() => {
  $('digestnote').classList.toggle('shown', $('digest').textContent.trim() !== '');
}).observe($('digest'), { childList: true, characterData: true, subtree: true });
