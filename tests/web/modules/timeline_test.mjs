// The replay page's timeline under node: its seeks (app/web/timeline.js) against a fake replay
// program, and its bar (app/web/replay_controls.js) with fake elements: the step each press,
// drag and key asks for, at most one seek a frame to the step asked for last, refusals in
// words while seeks are held, and what the bar and the slider say of each state.
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/timeline_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { timelineBar, timelineShown } from '../../../app/web/replay_controls.js';
import { kSecond, seeks } from '../../../app/web/timeline.js';
import { Element, Target } from './fakes.mjs';

// The replay program's calls the seeks use, on a script of `steps` steps indexed up to
// `indexed`: a seek past it is under way (seeking) until land() is called.
function fakeReplay({ steps = 1000, played = 0, loaded = true, ended = false, refusal = '',
                      indexed = steps } = {}) {
  const program = { seeks: [], now: { loaded, ended, stepsPlayed: played, stepsInScript: steps,
                                      seeking: null, loads: 1, indexed },
    started: () => true,
    state: () => ({ ...program.now }),
    seek(step) {
      program.seeks.push(step);
      if (refusal) return refusal;
      if (step > program.now.indexed) {
        program.now.seeking = step;
        return '';
      }
      program.now.stepsPlayed = step;
      program.now.ended = false;
      program.now.seeking = null;
      return '';
    },
    land() {
      program.now.stepsPlayed = program.now.seeking;
      program.now.seeking = null;
    },
  };
  return program;
}

function seeker(options) {
  const program = fakeReplay(options), told = [], landed = [], frames = [];
  const made = seeks({ program, tell: (words) => told.push(words),
                       after: (step, state) => landed.push([step, state.stepsPlayed]),
                       nextFrame: (f) => frames.push(f) });
  const frame = () => frames.splice(0).forEach((f) => f());
  return { program, told, landed, frames, frame, ...made };
}

test('a seek is made at the next frame, once, to the step asked for last, within the script', () => {
  const cases = [
    // what is asked before a frame, where the one seek lands
    [[['to', 250]], 250],
    [[['to', 10], ['to', 20], ['to', 700]], 700],
    [[['to', 2000]], 1000],
    [[['to', -5]], 0],
    [[['to', 12.6]], 13],
    [[['to', Infinity]], 1000],
    [[['by', kSecond]], 100 + 60],           // from the step shown
    [[['by', kSecond], ['by', kSecond]], 220],  // from the step asked for and not yet made
    [[['to', 980], ['by', kSecond]], 1000],
    [[['by', -10 * kSecond]], 0],
  ];
  for (const [asks, lands] of cases) {
    const s = seeker({ played: 100 });
    for (const [how, step] of asks) (how === 'to' ? s.seekTo : s.seekBy)(step);
    assert.equal(s.frames.length, 1, `${JSON.stringify(asks)}: one frame asked for`);
    assert.deepEqual(s.program.seeks, [], 'nothing before the frame');
    s.frame();
    assert.deepEqual(s.program.seeks, [lands], JSON.stringify(asks));
    assert.deepEqual(s.landed, [[lands, lands]]);
  }
  // Once the script has ended the timeline's place is its end.
  const ended = seeker({ played: 1000, ended: true });
  ended.seekBy(-kSecond);
  ended.frame();
  assert.deepEqual(ended.program.seeks, [940]);
});

test('a seek under way is told once it has landed, and one asked for meanwhile replaces it', () => {
  const s = seeker({ indexed: 100 });
  s.seekTo(500);
  s.frame();
  assert.deepEqual([s.program.seeks, s.landed], [[500], []], 'under way: nothing told yet');
  s.frame();
  assert.equal(s.frames.length, 1, 'the landing is looked for at each frame');
  s.seekBy(kSecond);  // from the step it is on its way to
  s.frame();
  assert.deepEqual(s.program.seeks, [500, 560]);
  s.program.land();
  s.frame();
  assert.deepEqual(s.landed, [[560, 560]], 'only the later seek is told, once');
  s.frame();
  assert.deepEqual([s.landed.length, s.frames.length], [1, 0]);
  // Dropped with its session: a load while it was under way tells nothing.
  const dropped = seeker({ indexed: 0 });
  dropped.seekTo(300);
  dropped.frame();
  Object.assign(dropped.program.now, { seeking: null, loads: 2, stepsPlayed: 0 });
  dropped.frame();
  assert.deepEqual(dropped.landed, []);
});

test('held seeks are refused at once in the holder\'s words, and a seek on its way is dropped', () => {
  const s = seeker();
  s.seekTo(300);
  s.hold('gif', 'refused: a GIF of this session is being made');
  s.hold('gif', null);
  s.frame();
  assert.deepEqual(s.program.seeks, [], 'a seek asked for before a hold is not made after it');
  s.seekTo(300);
  s.hold('gif', 'refused: a GIF of this session is being made');
  s.frame();
  assert.deepEqual(s.program.seeks, [], 'nor while the hold lasts');
  s.seekTo(400);
  s.seekBy(kSecond);
  assert.deepEqual(s.told, ['refused: a GIF of this session is being made',
                            'refused: a GIF of this session is being made']);
  s.hold('taken over', 'the liquid is yours');
  s.hold('gif', null);
  s.seekTo(400);
  assert.deepEqual(s.told.at(-1), 'the liquid is yours', 'another holder still holds them');
  s.hold('taken over', null);
  s.seekTo(400);
  s.frame();
  assert.deepEqual(s.program.seeks, [400]);
});

test("the program's refusal is said; no session, or a program not started, asks nothing", () => {
  const refused = seeker({ refusal: 'that step is past the store' });
  refused.seekTo(5);
  refused.frame();
  assert.deepEqual([refused.told, refused.landed], [['that step is past the store'], []]);
  for (const options of [{ loaded: false }]) {
    const s = seeker(options);
    s.seekTo(5);
    s.seekBy(5);
    assert.deepEqual([s.frames.length, s.told], [0, []]);
  }
  const unstarted = seeker();
  unstarted.program.started = () => false;
  unstarted.seekTo(5);
  assert.equal(unstarted.frames.length, 0);
  // A seek made now, as a key that acts on the step shown needs it.
  const flushed = seeker();
  flushed.seekTo(42);
  flushed.flush();
  assert.deepEqual(flushed.program.seeks, [42]);
  flushed.frame();
  assert.deepEqual(flushed.program.seeks, [42], 'and not again at the frame');
});

test('the bar and the slider say where the session is', () => {
  const cases = [
    // state, [bar's max, bar's value, aria-valuemax, aria-valuenow, aria-valuetext]
    [{ loaded: false }, [1, 0, 0, 0, 'no session']],
    [{ loaded: true, stepsPlayed: 250, stepsInScript: 1000 }, [1000, 250, 1000, 250,
      'step 250 of 1000']],
    [{ loaded: true, ended: true, stepsPlayed: 1000, stepsInScript: 1000 }, [1000, 1000, 1000,
      1000, 'the end, step 1000']],
    [{ loaded: true, takenOver: true, stepsPlayed: 0, stepsInScript: 300 }, [300, 300, 300, 300,
      'taken over at step 300']],
    [{ loaded: true, ended: true, stepsPlayed: 0, stepsInScript: 0 }, [1, 1, 0, 0,
      'the end, step 0']],
    [{ loaded: true, seeking: 900, stepsPlayed: 20, stepsInScript: 1000 }, [1000, 900, 1000, 900,
      'seeking to step 900 of 1000']],
  ];
  for (const [state, expected] of cases) {
    const shown = timelineShown({ seeking: null, ...state });
    assert.deepEqual([shown.max, shown.played, shown.valueMax, shown.valueNow, shown.words],
                     expected, JSON.stringify(state));
  }
  // The strip under the bar: how far the session is indexed, none once it is taken over.
  const strip = (state) => timelineShown({ loaded: true, seeking: null, stepsInScript: 1000,
                                           stepsPlayed: 0, ...state }).indexed;
  assert.deepEqual([strip({ indexed: 250 }), strip({ indexed: 5000 }),
                    strip({ indexed: 250, takenOver: true }), strip({ loaded: false })],
                   ['25%', '100%', '0%', '0%']);
  // As the page's frames hand them over: written when they change.
  const bar = new Element('progress'), timeline = new Element('timeline');
  const indexed = new Element('indexed');
  const drawn = timelineBar({ win: new Target(), bar, timeline, indexed, seeks: {} });
  drawn.frame(cases[1][0]);
  assert.deepEqual([bar.max, bar.value, timeline.attributes], [1000, 250, {
    'aria-valuemax': '1000', 'aria-valuenow': '250', 'aria-valuetext': 'step 250 of 1000' }]);
  drawn.frame(cases[2][0]);
  assert.deepEqual([bar.value, timeline.attributes['aria-valuetext']],
                   [1000, 'the end, step 1000']);
});

test('a press and a drag on the bar seek to the step under the pointer; its keys seek by seconds', () => {
  const win = new Target(), bar = new Element('progress'), timeline = new Element('timeline');
  const indexed = new Element('indexed');
  bar.box = { left: 100, top: 0, width: 400, height: 12 };
  const asked = [];
  const drawn = timelineBar({ win, bar, timeline, indexed, seeks: {
    seekTo: (step) => asked.push(['to', step]), seekBy: (by) => asked.push(['by', by]) } });
  const press = (fields) => timeline.send('pointerdown', { button: 0, pointerId: 1, ...fields });
  press({ clientX: 200 });
  assert.deepEqual(asked, [], 'no session shown yet: nothing to seek in');
  drawn.frame({ loaded: true, stepsPlayed: 0, stepsInScript: 1000 });
  const down = press({ clientX: 200 });
  assert.ok(down.defaultPrevented);
  assert.deepEqual([timeline.focused, timeline.captured], [1, [1]]);
  win.send('pointermove', { pointerId: 1, buttons: 1, clientX: 400 });
  win.send('pointermove', { pointerId: 2, buttons: 1, clientX: 450 });  // another pointer
  win.send('pointermove', { pointerId: 1, buttons: 1, clientX: 900 });  // off the bar: its end
  win.send('pointermove', { pointerId: 1, buttons: 1, clientX: 0 });
  win.send('pointerup', { pointerId: 1 });
  win.send('pointermove', { pointerId: 1, buttons: 1, clientX: 300 });  // the drag is over
  press({ button: 2, clientX: 300 });  // not the main button
  press({ clientX: 350, pointerId: 3 });
  win.send('pointermove', { pointerId: 3, buttons: 0, clientX: 480 });  // released unseen
  win.send('pointermove', { pointerId: 3, buttons: 1, clientX: 480 });
  assert.deepEqual(asked, [['to', 250], ['to', 750], ['to', 1000], ['to', 0], ['to', 625]]);

  asked.length = 0;
  const keys = [['ArrowLeft', ['by', -60]], ['ArrowDown', ['by', -60]], ['ArrowRight', ['by', 60]],
                ['ArrowUp', ['by', 60]], ['PageDown', ['by', -600]], ['PageUp', ['by', 600]],
                ['Home', ['to', 0]], ['End', ['to', Infinity]]];
  for (const [key, expected] of keys) {
    const event = timeline.send('keydown', { key });
    assert.deepEqual(asked.pop(), expected, key);
    assert.ok(event.defaultPrevented && event.stopped, `${key} is the timeline's alone`);
  }
  for (const fields of [{ key: 'Home', ctrlKey: true }, { key: 'End', metaKey: true },
                        { key: 'r' }]) {
    const event = timeline.send('keydown', fields);
    assert.ok(!event.defaultPrevented && !event.stopped, JSON.stringify(fields));
  }
  assert.deepEqual(asked, []);
});
