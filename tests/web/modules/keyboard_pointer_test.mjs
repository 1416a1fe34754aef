// The liquid stirred from the keyboard (app/web/keyboard_pointer.js) under node, with a fake
// canvas: the mouse events the keys send the program, where and with which buttons, the keys
// taken from the keys table's rows, and nothing left held once the focus goes.
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/keyboard_pointer_test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyboardPointer, pointerWords, stirring } from '../../../app/web/keyboard_pointer.js';
import { Element, fakeWindow, rowsWith } from './fakes.mjs';

globalThis.MouseEvent = class {
  constructor(type, fields) {
    Object.assign(this, { type }, fields);
  }
};

// A canvas of 100 by 80 CSS pixels at (10.5, 20) on the page, its keys from `rows`.
function stirred(rows = rowsWith(stirring, true), page = 'livePage') {
  const { win } = fakeWindow();
  const canvas = new Element('canvas', 'CANVAS');
  let marker = null;
  Object.assign(canvas, { box: { left: 10.5, top: 20, width: 100, height: 80 }, clientWidth: 100,
                          clientHeight: 80, matches: () => true,
                          after: (element) => { marker = element; }, sent: [] });
  canvas.dispatchEvent = (event) => canvas.sent.push(
    [event.type, event.button, event.buttons, event.clientX, event.clientY]);
  keyboardPointer(win, canvas, rows, page);
  const key = (type, name, fields = {}) => canvas.send(type, {
    key: name, getModifierState: (held) => !!fields[held], ...fields });
  return { win, canvas, marker: () => marker, key };
}

test('z and x hold the pull and the push where the marker is, and the arrows drag them', () => {
  const s = stirred();
  // The canvas's centre is (50, 40): a press a pixel aside, then a move to the marker.
  assert.ok(s.key('keydown', 'z').defaultPrevented);
  s.key('keydown', 'z', { repeat: true });
  s.key('keydown', 'ArrowRight');
  s.key('keydown', 'ArrowDown', { Shift: true });
  s.key('keydown', 'X');
  s.key('keyup', 'z');
  s.key('keyup', 'x');
  s.key('keydown', 'ArrowLeft');  // nothing held: the marker moves, the program hears nothing
  assert.deepEqual(s.canvas.sent, [
    ['mousedown', 0, 1, 60, 60], ['mousemove', 0, 1, 61, 60],
    ['mousemove', 0, 1, 65, 60],         // 4 px right
    ['mousemove', 0, 1, 65, 84],         // 24 px down, with Shift
    ['mousedown', 2, 3, 65, 84],         // x beside z: both buttons held
    ['mouseup', 0, 2, 65, 84], ['mouseup', 2, 0, 65, 84],
  ]);
  assert.equal(s.marker().hidden, false);
  assert.equal(s.marker().style.transform, 'translate(50px, 64px)');
});

test('the pointer stays on the canvas; keys with Ctrl, Alt or Meta, and other keys, are left alone', () => {
  const s = stirred();
  s.key('keydown', 'z');
  for (let k = 0; k < 10; k++) s.key('keydown', 'ArrowUp', { Shift: true });
  for (let k = 0; k < 10; k++) s.key('keydown', 'ArrowRight', { Shift: true });
  // Up to the top row, then right to the last column, 98 then 99: a move only where it changed.
  assert.deepEqual(s.canvas.sent.slice(-2), [['mousemove', 0, 1, 109, 20],
                                             ['mousemove', 0, 1, 110, 20]]);
  const sent = s.canvas.sent.length;
  s.key('keydown', 'ArrowRight', { Shift: true });  // at the edge: no move to send
  for (const fields of [{ ctrlKey: true }, { altKey: true }, { metaKey: true }]) {
    assert.ok(!s.key('keydown', 'ArrowLeft', fields).defaultPrevented, JSON.stringify(fields));
  }
  for (const other of ['a', 'Enter', 'Shift', ' ']) {
    assert.ok(!s.key('keydown', other).defaultPrevented, other);
  }
  assert.equal(s.canvas.sent.length, sent);
});

test('the focus gone, every button held is let go and the marker hidden', () => {
  const s = stirred();
  s.key('keydown', 'z');
  s.key('keydown', 'x');
  s.canvas.send('blur');
  assert.deepEqual(s.canvas.sent.slice(-2), [['mouseup', 0, 2, 61, 60], ['mouseup', 2, 0, 61, 60]]);
  assert.equal(s.marker().hidden, true);
  s.key('keyup', 'z');
  assert.equal(s.canvas.sent.length, 5, 'a release after the blur is not sent twice');
  // The mouse used since: the keys go on from where it left the pointer.
  s.win.send('mousemove', { isTrusted: true, clientX: 30.5, clientY: 30 });
  s.win.send('mousemove', { isTrusted: false, clientX: 90, clientY: 90 });  // a page's own
  s.key('keydown', 'x');
  assert.deepEqual(s.canvas.sent.slice(-1), [['mousemove', 0, 2, 31, 30]]);
});

test("the keys are the table's: a row changed there changes them, and a page without one fails", () => {
  const rows = rowsWith(stirring, true).map((row) =>
    row.name === 'pull' ? { ...row, keys: ['c'] } : row);
  const s = stirred(rows);
  s.key('keydown', 'z');
  assert.deepEqual(s.canvas.sent, [], 'z no longer pulls');
  s.key('keydown', 'c');
  assert.deepEqual(s.canvas.sent.map(([type, button]) => [type, button]),
                   [['mousedown', 0], ['mousemove', 0]]);
  assert.ok(stirring.every((name) => rowsWith(stirring, true).some((row) =>
    row.name === name && 'replayPage' in row.does)), 'the replay page has every one');
  const without = rowsWith(stirring, true).filter((row) => row.name !== 'push');
  assert.throws(() => stirred(without), /gives the livePage no "push"/);
  assert.throws(() => stirred(rowsWith(stirring, true), 'record'), /gives the record no/);
});

test("the canvas's label says the keys the table gives", () => {
  const rows = rowsWith(stirring, true);
  assert.equal(pointerWords(rows),
               'The liquid: arrows move the pointer, Shift further; hold z to pull, x to push');
  const changed = rows.map((row) => row.name === 'pull' ? { ...row, shown: 'c' } : row);
  assert.match(pointerWords(changed), /hold c to pull, x to push$/);
});
