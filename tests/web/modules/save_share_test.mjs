// Save and Share (app/web/save_share.js) under node, as both pages hand them a session: what
// each press says and shows, the clipboard's refusal and absence, a link too long, and a later
// press taking over from a Share still being made.
// usage: PLIVORA_TABLES=build/release/plivora-tables node --test tests/web/modules/save_share_test.mjs
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { test } from 'node:test';
import { saveAndShare } from '../../../app/web/save_share.js';
import { words } from '../../../app/web/share_link.js';
import { Element, fakeWindow } from './fakes.mjs';

// A page with `clipboard` (undefined: none), its downloads, its selection and what it shows.
function page({ clipboard, bytes = new TextEncoder().encode('step 20\ndigest\n') } = {}) {
  const { win, doc } = fakeWindow();
  const shown = { digest: null, link: 'old', said: [], selected: [], downloads: [] };
  doc.body = { appendChild: (link) => shown.downloads.push(link.download) };
  doc.createElement = () => Object.assign(new Element('', 'A'), { remove() {} });
  Object.assign(win, { location: { href: 'https://example.org/site/index.html' },
                       navigator: { clipboard },
                       getSelection: () => ({ selectAllChildren: (e) => shown.selected.push(e) }) });
  const link = new Element('link', 'A');
  const buttons = saveAndShare({
    win, link, session: () => ({ bytes, digest: 'digest 123 abc' }),
    showDigest: (text) => { shown.digest = text; },
    showLink: (href) => { shown.link = href; },
    say: (text) => shown.said.push(text),
  });
  return { ...buttons, shown, link };
}

test('Save downloads the session as a file named by the clock, and says its name', () => {
  const p = page();
  p.save();
  assert.equal(p.shown.downloads.length, 1);
  assert.match(p.shown.downloads[0], /^plivora-\d{8}-\d{6}(-\d+)?\.trace$/);
  assert.deepEqual([p.shown.digest, p.shown.link, p.shown.said],
                   ['digest 123 abc', null, ['saved as ' + p.shown.downloads[0]]]);
});

test('Share copies the link where it may, and otherwise selects it for the visitor', async () => {
  const written = [];
  const cases = [
    // what the clipboard is, what the page says last, whether the link is selected
    ['one that writes', { writeText: async (text) => { written.push(text); } }, 'copied', false],
    ['one that refuses', { writeText: () => Promise.reject(new Error('not allowed')) },
     'copy this link', true],
    ['none', undefined, 'copy this link', true],
    ['one without writeText', {}, 'copy this link', true],
  ];
  for (const [what, clipboard, last, selected] of cases) {
    const p = page({ clipboard });
    await p.share();
    assert.match(p.shown.link, /^https:\/\/example\.org\/site\/replay\.html#[A-Za-z0-9_-]+$/, what);
    assert.equal(p.shown.digest, 'digest 123 abc');
    assert.deepEqual(p.shown.said, ['', last], what);
    assert.deepEqual(p.shown.selected, selected ? [p.link] : [], what);
  }
  assert.equal(written.length, 1);
  assert.match(written[0], /replay\.html#/);
});

test('a session too large for a link is refused in words, and no link is shown', async () => {
  const p = page({ bytes: randomBytes(100 * 1024) });  // random bytes pack to no less
  await p.share();
  assert.deepEqual([p.shown.link, p.shown.said], [null, ['', words.tooLong]]);
});

test('a press while a Share is being made takes over: the Share says and shows nothing more', async () => {
  const p = page({ clipboard: { writeText: async () => {} } });
  const first = p.share();
  p.save();  // before the link is made
  await first;
  assert.equal(p.shown.link, null, 'the link made for the first press is not shown');
  assert.deepEqual(p.shown.said, ['', 'saved as ' + p.shown.downloads[0]]);
  const again = page({ clipboard: { writeText: async () => {} } });
  const older = again.share(), newer = again.share();
  await Promise.all([older, newer]);
  assert.deepEqual(again.shown.said, ['', '', 'copied'], 'the later Share alone is said');
  // Pressed again while the clipboard is still answering: its answer is not said.
  let answer = null;
  const slow = page({ clipboard: { writeText: () => new Promise((done) => { answer = done; }) } });
  const sharing = slow.share();
  while (!answer) await new Promise((done) => setImmediate(done));
  slow.save();
  answer();
  await sharing;
  assert.deepEqual(slow.shown.said, ['', 'saved as ' + slow.shown.downloads[0]]);
});
