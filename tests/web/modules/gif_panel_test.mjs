// The replay page's GIF panel (app/web/gif.js) under node, before any GIF is made: when Make
// may be pressed, the span its fields take from each session, the spans it refuses and in
// which words, and what it foretells of the GIF. A fake replay program's state stands for the
// page's; the limits are the programs' own (script/session_limits.hpp, as limits.js has them).
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/gif_panel_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { gifPanel } from '../../../app/web/gif.js';
import { fakeWindow, tableModule } from './fakes.mjs';

// The limits as the build writes them into limits.js, from the one table.
const limits = await tableModule('limits.js');
const ids = ['gif-make', 'gif-cancel', 'gif-from', 'gif-to', 'gif-half', 'gif-bare',
             'gif-about', 'gif-message', 'gif-progress', 'gif-made'];

// The panel on a page whose program holds `state` (replayState's record).
function panel() {
  const page = fakeWindow(ids, { buttons: ['gif-make', 'gif-cancel'] });
  const holds = [];
  const module = { ctx: {}, state: { loaded: false, loads: 0, stepsInScript: 0 },
                   _replayState: () => 0, UTF8ToString: () => JSON.stringify(module.state) };
  const shown = gifPanel({ win: page.win, Module: module, limits,
                           seeks: { hold: (...asked) => holds.push(asked) } });
  page.load = (steps) => {
    module.state = { loaded: true, loads: module.state.loads + 1, stepsInScript: steps,
                     stepsPlayed: 0 };
    shown.frame(module.state);
  };
  page.type = (from, to) => {
    page.els['gif-from'].value = String(from);
    page.els['gif-to'].value = String(to);
    page.els['gif-to'].send('input');
  };
  return { ...page, module, shown, holds, about: () => page.els['gif-about'].textContent };
}

test('Make waits for a session and a drawing context', () => {
  const p = panel();
  for (const [state, ctx, disabled] of [[null, {}, true], [{ loaded: false }, {}, true],
                                        [{ loaded: true, loads: 1, stepsInScript: 9 }, null, true],
                                        [{ loaded: true, loads: 1, stepsInScript: 9 }, {}, false]]) {
    p.module.ctx = ctx;
    p.shown.frame(state);
    assert.equal(p.els['gif-make'].disabled, disabled, JSON.stringify([state, ctx]));
  }
  p.shown.frame(null);  // the program failed
  assert.equal(p.els['gif-make'].disabled, true);
});

test("the span is each new session's whole, said when it replaces another, and a span typed first is kept", () => {
  const p = panel();
  const span = () => [Number(p.els['gif-from'].value), Number(p.els['gif-to'].value)];
  p.load(500);
  assert.deepEqual(span(), [1, 500]);
  assert.equal(p.els['gif-message'].textContent, '', 'the first session replaces none');
  p.shown.frame(p.module.state);
  p.type(20, 30);
  p.shown.frame(p.module.state);
  assert.deepEqual(span(), [20, 30], 'the same session leaves what was typed');
  p.load(2 * limits.kGifMostFrames);
  assert.deepEqual(span(), [1, limits.kGifMostFrames], 'a long one: as much as a GIF holds');
  assert.equal(p.els['gif-message'].textContent,
               `a new session: the span is now its steps 1 to ${limits.kGifMostFrames}`);
  p.load(0);
  assert.deepEqual(span(), [0, 0]);

  const early = panel();
  early.type(5, 8);  // while the first session is still on its way
  early.load(500);
  assert.deepEqual([early.els['gif-from'].value, early.els['gif-to'].value], ['5', '8']);
  assert.match(early.about(), /^4 frames, /);
});

test('the spans refused, in words, and Make pressed on one says so and holds no seek', () => {
  const seconds = (frames) => (frames * limits.kGifDelay / 100).toFixed(1);
  const most = limits.kGifMostFrames;
  const cases = [
    // the session's steps (null: none loaded yet), the span typed, the words
    [1000, [0, 10], 'choose steps from 1 to 1000, the first no later than the last'],
    [1000, [20, 10], 'choose steps from 1 to 1000, the first no later than the last'],
    [1000, [1, 1001], 'choose steps from 1 to 1000, the first no later than the last'],
    [1000, [1.5, 10], 'choose steps from 1 to 1000, the first no later than the last'],
    [1000, ['', 'x'], 'choose steps from 1 to 1000, the first no later than the last'],
    [null, [3, 2], 'choose a first step from 1, no later than the last'],
    [0, [1, 1], 'this session has no steps to make a GIF of'],
    [10 * most, [1, most + 1], `a GIF holds at most ${limits.kGifLongestSeconds} s, ${most} ` +
     `steps; steps 1 to ${most + 1} are ${most + 1} (${seconds(most + 1)} s): choose a shorter span`],
    [3000000, [1000001, 1000010], 'steps 1000001 to 1000010 start too late: a GIF starts by ' +
     'step 1000000, since its player plays every step before its first, some thousands a second'],
  ];
  for (const [steps, [from, to], words] of cases) {
    const p = panel();
    if (steps !== null) p.load(steps);
    p.type(from, to);
    assert.equal(p.about(), words, JSON.stringify([steps, from, to]));
    if (steps === null) continue;
    p.els['gif-make'].click();
    assert.deepEqual([p.els['gif-message'].textContent, p.els['gif-message'].className],
                     ['refused: ' + words, 'refused']);
    assert.deepEqual(p.holds, [], 'no seek held for a GIF refused');
  }
  // The latest first step and the longest span are allowed.
  const p = panel();
  p.load(3000000);
  p.type(1000000, 1000000 + most - 1);
  assert.match(p.about(), new RegExp(`^${most} frames, ${seconds(most)} s, `));
});

test('what the GIF is foretold to be: its frames, time, size with or without the basin', () => {
  const rows = limits.kGifRowsOf500;
  const cases = [
    // half, bare, the span, its line's start
    [false, false, [1, 100], `100 frames, ${(100 * limits.kGifDelay / 100).toFixed(1)} s, ` +
     `512 x ${rows + 6}, about 260 kB`],
    [true, false, [1, 100], `100 frames, ${(100 * limits.kGifDelay / 100).toFixed(1)} s, ` +
     `256 x ${rows / 2 + 3}, about 50 kB`],
    [false, true, [1, 1000], `1000 frames, ${(1000 * limits.kGifDelay / 100).toFixed(1)} s, ` +
     `500 x ${rows}, about 2.6 MB`],
    [true, true, [7, 7], `1 frames, ${(limits.kGifDelay / 100).toFixed(1)} s, ` +
     `250 x ${rows / 2}, about 1 kB`],
  ];
  for (const [half, bare, [from, to], words] of cases) {
    const p = panel();
    p.load(1000);
    p.els['gif-half'].checked = half;
    p.els['gif-bare'].checked = bare;
    p.els['gif-bare'].send('change');
    p.type(from, to);
    assert.equal(p.about(), words + ' if it moves as much as the shipped session',
                 JSON.stringify([half, bare, from, to]));
  }
});
