// The live page's controls, each a button and a key as plivora-record has them: space pauses
// and resumes the stepping while the recording goes on, r restarts from the block (a restart
// line in the session, so a shared link replays it), f shows the basin on the whole screen
// with the canvas backed by the screen's pixels, i saves a PNG of the canvas named as Save
// names the session, b goes five seconds back (300 steps, to the start at most) and the
// session goes on from there. They act only while the program runs, as the page tells them
// (running), the same moment Save is enabled or disabled.
import { keyMap } from './key_map.js';
import { downloadFile } from './startup.js';
import { isFull, offerFullScreen, toggleFullScreen } from './fullscreen.js';

const buttons = ['pause', 'restart', 'back', 'fullscreen', 'snapshot'];
const kBack = 300;  // steps: five seconds at the page's pace

// `program`: the live program's calls (program.js); `rows`: the keys table's rows of the page's
// own keys (controls_table.js); `els`: the page's elements by id (canvas, stage, pause, restart,
// back, fullscreen, leave-fullscreen, snapshot, state).
export function liveControls({ win, program, rows, els }) {
  const doc = win.document, canvas = els.canvas;
  let on = false;

  function tell(text) {
    els.state.textContent = text;
  }

  function showPaused() {
    const paused = program.paused();
    els.pause.textContent = paused ? 'Resume' : 'Pause';
    tell(paused ? 'Paused: the liquid stands still, and what you do is still recorded.' : '');
  }

  function pause() {
    program.setPaused(!program.paused());
    showPaused();
  }

  function restart() {
    program.restart();
    tell(program.paused()
      ? 'Restarted from the block, and still paused: Resume or space sets it going.'
      : 'Restarted from the block; the session goes on recording.');
  }

  // What the session holds goes back with the liquid: Save and Share give what is shown.
  function back() {
    const went = program.back(kBack);
    if (went.refusal) return tell(went.refusal);
    tell('Back to step ' + went.steps + ': the session goes on from there' +
         (program.paused() ? ', once resumed.' : '.'));
  }

  const refused = () => tell('This browser did not allow full screen here.');
  const fullscreen = () => toggleFullScreen(doc, els.stage, refused);

  // WebGL clears its canvas once a frame is shown, so the frame is drawn again and read at once.
  function snapshot() {
    program.draw();
    canvas.toBlob((blob) => {
      if (!blob) return tell('The picture could not be made.');
      tell('The picture is saved as ' + downloadFile(doc, blob, 'png') + '.');
    }, 'image/png');
  }

  const actions = keyMap(rows, 'livePage', { pause, restart, back, fullScreen: fullscreen,
                                             snapshot });
  const running = () => on;
  els.pause.onclick = () => running() && pause();
  els.restart.onclick = () => running() && restart();
  els.back.onclick = () => running() && back();
  offerFullScreen({ doc, stage: els.stage, enter: els.fullscreen, leave: els['leave-fullscreen'],
                    allowed: running, refused });
  els.snapshot.onclick = () => running() && snapshot();

  doc.addEventListener('keydown', (event) => {
    // Keys held with Ctrl, Alt or Meta are the browser's; space and Enter on a focused control
    // press that control.
    if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
    const act = actions[event.key.length === 1 ? event.key.toLowerCase() : event.key];
    const at = event.target && event.target.tagName;
    if (!act || at === 'INPUT' || at === 'TEXTAREA' || !running()) return;
    if (event.key === ' ' && (at === 'BUTTON' || at === 'A')) return;
    event.preventDefault();
    act();
  });

  // The backing store sized to the canvas as shown, in the screen's pixels, while in full
  // screen; the size it had before comes back after. Checked every frame: an engine may resize
  // the page in steps on the way in and out, with or without an event for each.
  let normal = null;
  function backTo(gl, width, height) {
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    gl.viewport(0, 0, width, height);  // as a desktop window's resize does
  }

  return {
    // Whether the program runs: enabled once it has started, disabled when it has failed.
    running(now) {
      on = now;
      buttons.forEach((id) => { els[id].disabled = !on; });
      if (!on && isFull(doc)) fullscreen();
    },
    // Each frame, the program's drawing context (null until it has one) and whether the page
    // is in full screen.
    frame({ gl, full }) {
      if (!gl || canvas.hidden) return;
      if (full) {
        const shown = canvas.getBoundingClientRect(), ratio = win.devicePixelRatio || 1;
        if (!normal) normal = [canvas.width, canvas.height];
        backTo(gl, Math.round(shown.width * ratio), Math.round(shown.height * ratio));
      } else if (normal) {
        backTo(gl, normal[0], normal[1]);
      }
    },
    // Paused from the start, for a browser that asks for less motion; said with how to start.
    startPaused() {
      program.setPaused(true);
      els.pause.textContent = 'Resume';
      tell('Paused, as this browser asks for less motion: space or Resume sets the liquid going.');
    },
  };
}
