// The keys table (app/controls.hpp, as the native plivora-tables prints it) against the pages:
// key_map.js gives each page exactly its keys, and each page's buttons and its line of keys
// name the keys the table gives it, so that a key added to the table or to a page alone fails.
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/controls_test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { keyMap } from '../../../app/web/key_map.js';
import { stirring } from '../../../app/web/keyboard_pointer.js';

const tool = process.env.PLIVORA_TABLES;
assert.ok(tool, 'PLIVORA_TABLES names the native plivora-tables');
const controls = JSON.parse(execFileSync(tool, { encoding: 'utf8' }));
const pages = { livePage: 'index.html', replayPage: 'replay.html' };
const source = (name) => readFileSync(new URL(`../../../app/web/${name}`, import.meta.url), 'utf8');
const rowsOf = (page) => controls.filter((row) => page in row.does);
const stirs = (row) => stirring.includes(row.name);

test('each page gets the functions of its own actions, for every key of theirs and no other', () => {
  for (const page of Object.keys(pages)) {
    const acts = Object.fromEntries(rowsOf(page).map((row) => [row.name, () => row.name]));
    const map = keyMap(controls, page, acts);
    const expected = rowsOf(page).flatMap((row) => row.keys.map((key) => [key, row.name]));
    assert.deepEqual(Object.entries(map).map(([key, act]) => [key, act()]).sort(),
                     expected.sort(), page);
  }
  const { pause, ...withoutPause } = Object.fromEntries(rowsOf('livePage').map((row) =>
    [row.name, () => {}]));
  assert.ok(pause);
  assert.throws(() => keyMap(controls, 'livePage', withoutPause), /no action for "pause"/);
});

test("each page's buttons and line of keys say the keys the table gives that page", () => {
  for (const [page, file] of Object.entries(pages)) {
    const html = source(file).replace(/\s+/g, ' ');
    for (const row of rowsOf(page).filter((r) => r.label)) {
      const button = new RegExp(`<button [^>]*aria-keyshortcuts="([^"]*)"[^>]*>([^<]*)</button>`,
                                'g');
      const found = [...html.matchAll(button)].filter(([, , text]) =>
        text.replace('&minus;', '−').trim() === row.label);
      assert.equal(found.length, 1, `${file}: one button "${row.label}"`);
      const shortcut = found[0][1].toLowerCase();
      assert.ok(row.keys.some((key) => shortcut === (key === ' ' ? 'space' : key.toLowerCase())),
                `${file}: "${row.label}" says the key ${found[0][1]}, the table ${row.keys}`);
    }
    const line = html.match(/Keys: (.*?)<\/(p|div)>/)[1];
    const said = [...line.matchAll(/<kbd>([^<]*)<\/kbd>/g)].map(([, key]) =>
      key.replace('&minus;', '−'));
    const shown = [...new Set(rowsOf(page).filter((row) => !stirs(row))
      .flatMap((row) => row.shown.split(', ')))];
    assert.deepEqual(said.sort(), shown.sort(), `${file}: the keys its line says`);
  }
});

// The keys as a browser's keydown names them (event.key): the pages look a key up by that
// name, so the table's export must speak it, space as ' ' among them.
test('each page acts on the keys a browser names, and on no other program\'s', () => {
  const cases = {
    livePage: [[' ', 'pause'], ['r', 'restart'], ['f', 'fullScreen'], ['i', 'snapshot'],
               ['b', 'back'], ['q', undefined], ['Escape', undefined], ['t', undefined],
               ['space', undefined], ['+', undefined]],
    replayPage: [[' ', 'pause'], ['r', 'playAgain'], ['+', 'faster'], ['=', 'faster'],
                 ['-', 'slower'], ['.', 'stepOnce'], ['[', 'secondBack'], [']', 'secondOn'],
                 ['Home', 'toStart'], ['End', 'toEnd'], ['t', 'takeOver'], ['q', undefined],
                 ['Escape', undefined], ['b', undefined], ['space', undefined]],
  };
  for (const [page, keys] of Object.entries(cases)) {
    const acts = Object.fromEntries(rowsOf(page).map((row) => [row.name, () => row.name]));
    const map = keyMap(controls, page, acts);
    for (const [key, action] of keys) {
      const act = Object.hasOwn(map, key) ? map[key] : null;
      assert.equal(act && act(), action ?? null, `${page}: ${JSON.stringify(key)}`);
    }
  }
});

// The liquid's keys (keyboard_pointer.js's rows) said where the page says them, in the line of
// them under the others (the canvas's label is made from the table: keyboard_pointer_test).
test("each page's words for stirring the liquid say the keys the table gives it", () => {
  for (const [page, file] of Object.entries(pages)) {
    const html = source(file).replace(/\s+/g, ' ');
    const rows = rowsOf(page).filter(stirs);
    assert.deepEqual(rows.map((row) => row.name).sort(), [...stirring].sort(), file);
    const words = html.match(/<(div|p) id="keyboard-words"[^>]*>(.*?)<\/\1>/)[2];
    const kbd = [...words.matchAll(/<kbd>([^<]*)<\/kbd>/g)].map(([, key]) => key);
    const shown = rows.flatMap((row) => row.shown.split(', '));
    const text = words.replace(/<[^>]*>/g, ''), named = text.split(/[^A-Za-z]+/);
    for (const key of shown) assert.ok(named.includes(key), `${file}: its line "${text}" names ${key}`);
    for (const key of kbd) assert.ok(shown.includes(key), `${file}: <kbd>${key}</kbd> is a stirring key`);
  }
});
