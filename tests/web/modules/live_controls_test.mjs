// The live page's controls (app/web/live_controls.js) under node, driven as live_page.js drives
// them, with a fake program and fake elements: when the buttons may be pressed, what they and
// the state line say, which keys act and which are left to the browser, and the canvas's
// backing store in full screen.
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/live_controls_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { stirring } from '../../../app/web/keyboard_pointer.js';
import { liveControls } from '../../../app/web/live_controls.js';
import { fakeWindow, rowsWith } from './fakes.mjs';

const ids = ['canvas', 'stage', 'pause', 'restart', 'back', 'fullscreen', 'leave-fullscreen',
             'snapshot', 'state'];
const buttons = ['pause', 'restart', 'back', 'fullscreen', 'snapshot'];

// The live program's calls, as program.js's liveProgram gives them, on a session of `steps`.
function fakeProgram({ steps = 1000, refusal = null } = {}) {
  const program = { isPaused: false, steps, calls: [],
    paused: () => program.isPaused,
    setPaused(on) { program.isPaused = on; program.calls.push(on ? 'pause' : 'resume'); },
    restart() { program.calls.push('restart'); },
    back(by) {
      program.calls.push('back ' + by);
      if (refusal) return { refusal };
      program.steps = Math.max(0, program.steps - by);
      return { steps: program.steps };
    },
    draw() { program.calls.push('draw'); },
  };
  return program;
}

function livePage(options) {
  const page = fakeWindow(ids, { buttons });
  page.els.stage.requestFullscreen = () => {
    page.full.asked++;
    page.full.element = page.els.stage;
    return Promise.resolve();
  };
  page.program = fakeProgram(options);
  page.controls = liveControls({ win: page.win, program: page.program,
                                 rows: rowsWith(stirring, false), els: page.els });
  page.key = (key, fields = {}) => page.doc.send('keydown', { key, target: page.els.canvas,
                                                              ...fields });
  return page;
}

test('the buttons wait for the program, and a program that fails takes them and full screen away', () => {
  const page = livePage();
  const disabled = () => buttons.map((id) => page.els[id].disabled);
  page.controls.running(false);
  assert.deepEqual(disabled(), buttons.map(() => true), 'before the program runs');
  page.els.pause.click();
  page.key('r');
  assert.deepEqual(page.program.calls, [], 'neither a press nor a key acts before it runs');
  page.controls.running(true);
  assert.deepEqual(disabled(), buttons.map(() => false), 'once it runs');
  page.key('f');
  assert.equal(page.full.asked, 1, 'f asks for full screen');
  page.controls.running(false);
  assert.deepEqual(disabled(), buttons.map(() => true), 'once it has failed');
  assert.equal(page.full.element, null, 'a failed program leaves full screen');
  page.els.back.click();
  assert.deepEqual(page.program.calls, []);
});

test('Pause, Restart and Back say what they did, paused or not', () => {
  const page = livePage({ steps: 1000 });
  page.controls.running(true);
  const said = () => [page.els.pause.textContent, page.els.state.textContent];
  page.els.pause.click();
  assert.deepEqual(said(), ['Resume',
    'Paused: the liquid stands still, and what you do is still recorded.']);
  page.els.restart.click();
  assert.match(page.els.state.textContent, /^Restarted from the block, and still paused/);
  page.els.back.click();
  assert.equal(page.els.state.textContent,
               'Back to step 700: the session goes on from there, once resumed.');
  page.els.pause.click();
  assert.deepEqual(said(), ['Pause', '']);
  page.els.back.click();
  assert.equal(page.els.state.textContent, 'Back to step 400: the session goes on from there.');
  page.els.restart.click();
  assert.equal(page.els.state.textContent,
               'Restarted from the block; the session goes on recording.');
  assert.deepEqual(page.program.calls, ['pause', 'restart', 'back 300', 'resume', 'back 300',
                                        'restart']);

  const refused = livePage({ refusal: 'the session holds no step to go back to' });
  refused.controls.running(true);
  refused.els.back.click();
  assert.equal(refused.els.state.textContent, 'the session holds no step to go back to');

  const still = livePage();
  still.controls.running(true);
  still.controls.startPaused();
  assert.deepEqual([still.program.isPaused, still.els.pause.textContent], [true, 'Resume']);
  assert.match(still.els.state.textContent, /^Paused, as this browser asks for less motion/);
});

test("the page's keys act where the visitor is not typing or pressing a control", () => {
  const cases = [
    // key, what else the event holds, what the program is asked (null: left to the browser)
    [' ', {}, 'pause'],
    ['r', {}, 'restart'],
    ['R', {}, 'restart'],
    ['b', {}, 'back 300'],
    ['r', { ctrlKey: true }, null],
    ['r', { altKey: true }, null],
    ['b', { metaKey: true }, null],
    ['r', { repeat: true }, null],
    ['r', { target: { tagName: 'INPUT' } }, null],
    ['b', { target: { tagName: 'TEXTAREA' } }, null],
    [' ', { target: { tagName: 'BUTTON' } }, null],  // space presses the focused button
    [' ', { target: { tagName: 'A' } }, null],
    ['r', { target: { tagName: 'BUTTON' } }, 'restart'],
    ['q', {}, null],
    ['z', {}, null],  // the stirring keys are keyboard_pointer.js's, on the canvas
    ['ArrowLeft', {}, null],
  ];
  for (const [key, fields, asked] of cases) {
    const page = livePage();
    page.controls.running(true);
    const event = page.key(key, fields);
    assert.deepEqual(page.program.calls, asked ? [asked] : [], `${JSON.stringify(key)} ${JSON.stringify(fields)}`);
    assert.equal(event.defaultPrevented, asked !== null, `${JSON.stringify(key)}: its default`);
  }
});

test("in full screen the canvas's backing store is the screen's pixels, and comes back after", () => {
  const page = livePage();
  const { canvas } = page.els;
  Object.assign(canvas, { width: 500, height: 500, box: { width: 700.4, height: 700.4 } });
  const viewports = [];
  const gl = { viewport: (...box) => viewports.push(box) };
  page.controls.running(true);
  page.controls.frame({ gl: null, full: true });
  assert.deepEqual([canvas.width, viewports], [500, []], 'no context yet: nothing to size');
  page.controls.frame({ gl, full: true });
  page.controls.frame({ gl, full: true });
  assert.deepEqual([canvas.width, canvas.height], [1401, 1401], 'the shown size, at 2 a pixel');
  assert.deepEqual(viewports, [[0, 0, 1401, 1401]], 'the viewport follows, once');
  page.controls.frame({ gl, full: false });
  assert.deepEqual([canvas.width, canvas.height], [500, 500]);
  assert.deepEqual(viewports.at(-1), [0, 0, 500, 500]);
  canvas.hidden = true;  // the program failed: its canvas is left as it is
  page.controls.frame({ gl, full: true });
  assert.equal(canvas.width, 500);
});

test("full screen's buttons say which way they go, however it changed, and a refusal is said", async () => {
  const page = livePage();
  page.controls.running(true);
  assert.equal(page.els.fullscreen.textContent, 'Full screen');
  page.els.fullscreen.click();
  assert.equal(page.full.element, page.els.stage);
  page.doc.send('fullscreenchange');
  assert.equal(page.els.fullscreen.textContent, 'Leave full screen');
  page.els['leave-fullscreen'].click();
  assert.equal(page.full.exits, 1);
  page.doc.send('fullscreenchange');
  assert.equal(page.els.fullscreen.textContent, 'Full screen');
  page.full.element = page.els.stage;  // the browser's own way in, then Esc's way out
  page.doc.send('webkitfullscreenchange');
  assert.equal(page.els.fullscreen.textContent, 'Leave full screen');
  page.full.element = null;
  page.doc.send('fullscreenchange');
  page.els['leave-fullscreen'].click();
  assert.equal(page.full.exits, 1, 'the stage\'s button leaves only what is full screen');

  for (const ask of [undefined, () => Promise.reject(new Error('not allowed'))]) {
    const refused = livePage();
    refused.els.stage.requestFullscreen = ask;
    refused.controls.running(true);
    refused.key('f');
    await new Promise((done) => setImmediate(done));
    assert.equal(refused.els.state.textContent, 'This browser did not allow full screen here.');
  }
});
