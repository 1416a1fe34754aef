// The share link's format under node, both directions through the site's own module
// (app/web/share_link.js), against node's zlib as a second codec and the native trace tool.
// usage: PLIVORA_TRACE=build/release/plivora-trace node --test tests/web/modules/link_test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { fromBase64url, kLongestLink, kPackedSlice, makeLink, readFragment, toBase64url, words }
  from '../../../app/web/share_link.js';

const root = new URL('../../../', import.meta.url).pathname;
const page = 'http://127.0.0.1:8000/replay.html';
const MiB = 1 << 20;

function randomBytes(size, seed) {
  const bytes = new Uint8Array(size);
  let state = seed;
  for (let k = 0; k < size; k++) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[k] = state >>> 24;
  }
  return bytes;
}
const text = (string) => new TextEncoder().encode(string);
const joined = (read) => Buffer.concat(read.chunks.map((chunk) => Buffer.from(chunk)));
const fragmentOf = (link) => link.slice(link.indexOf('#') + 1);

const sessions = [
  ['an empty session', new Uint8Array(0)],
  ['one line', text('digest\n')],
  ['the shipped session', readFileSync(join(root, 'docs/sessions/first.trace'))],
  ['the stirred test script', readFileSync(join(root, 'tests/data/stirred.trace'))],
  ['every byte value', Uint8Array.from({ length: 256 }, (_, k) => k)],
  ['bytes that do not pack', randomBytes(20000, 7)],
  // Many slices' worth of output from one slice of input.
  ['5 MiB of one line', text('step 1\n'.repeat(Math.ceil(5 * MiB / 7)))],
];

test('every session comes back whole, and node\'s zlib reads the link as the page does', async () => {
  for (const [what, bytes] of sessions) {
    const made = await makeLink(page, bytes);
    assert.ok(made.link, `${what}: ${made.refusal}`);
    assert.ok(made.link.startsWith(page + '#'), `${what}: the link is the replay page's`);
    const fragment = fragmentOf(made.link);
    assert.match(fragment, /^[A-Za-z0-9_-]+$/, `${what}: base64url without padding`);
    assert.deepEqual(inflateRawSync(Buffer.from(fragment, 'base64url')), Buffer.from(bytes),
                     `${what}: zlib inflates the link to the session`);
    const read = await readFragment(fragment, 256 * MiB);
    assert.equal(read.size, bytes.length, what);
    assert.deepEqual(joined(read), Buffer.from(bytes), `${what}: read back whole`);
  }
});

test('a link packed elsewhere, padded or not, is read', async () => {
  for (const [what, bytes] of sessions) {
    const packed = deflateRawSync(bytes, { level: 9 });
    const padded = packed.toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
    for (const fragment of [padded, padded.replace(/=+$/, '')]) {
      const read = await readFragment(fragment, 256 * MiB);
      assert.deepEqual(joined(read), Buffer.from(bytes), `${what}: ${fragment.slice(-4)}`);
    }
  }
});

test('base64url both ways, its padding optional, anything else refused', () => {
  for (const [what, bytes] of sessions.slice(0, 6)) {
    assert.equal(toBase64url(bytes), Buffer.from(bytes).toString('base64url'), what);
    assert.deepEqual(fromBase64url(toBase64url(bytes) || 'AA==').length,
                     bytes.length || 1, what);
  }
  for (const bad of ['', 'not*base64', 'ab+c', 'ab/c', 'ab=c', '====', 'A', 'AAAAA', 'AA===',
                     'A B', 'AAAA\n'])
    assert.equal(fromBase64url(bad), null, JSON.stringify(bad));
});

test('the link\'s bound: 65,535 characters are a link, 65,536 are not', async () => {
  const bytes = randomBytes(40000, 3);  // packs to about 53 KiB of base64url
  const fragment = fragmentOf((await makeLink(page, bytes)).link);
  for (const [length, fits] of [[kLongestLink - 1, true], [kLongestLink, false]]) {
    const base = 'http://h/' + 'p'.repeat(length - fragment.length - 1 - 'http://h/'.length);
    const made = await makeLink(base, bytes);
    assert.equal((base + '#' + fragment).length, length);
    if (fits) assert.equal(made.link, base + '#' + fragment, `${length} characters`);
    else assert.deepEqual(made, { refusal: words.tooLong }, `${length} characters`);
  }
  // Whatever the page's own fragment, the link has the session's.
  assert.equal((await makeLink(page + '#old', bytes)).link, page + '#' + fragment);
});

// (Bytes after the stream's end are refused by some engines' inflaters and dropped by others',
// node's among them: not a case here.)
test('damaged or cut short: refused in words', async () => {
  const whole = fragmentOf((await makeLink(page, readFileSync(join(root,
    'tests/data/stirred.trace')))).link);
  const cases = [
    ['not base64url', 'not*base64', words.notBase64url],
    ['a length no base64 has', 'AAAAA', words.notBase64url],
    ['not deflate', 'AAAAAAAA', words.damaged],
    ['a reserved block type', toBase64url(Uint8Array.of(0x07, 0, 0)), words.damaged],
    ['cut to a few bytes', whole.slice(0, 8), words.damaged],
    ['cut in half', whole.slice(0, whole.length >> 1), words.damaged],
    ['its last byte cut', toBase64url(Buffer.from(whole, 'base64url').subarray(0, -1)),
     words.damaged],
  ];
  for (const [what, fragment, said] of cases)
    assert.deepEqual(await readFragment(fragment, 256 * MiB), { refusal: said }, what);
});

test('past the bound: refused within a slice\'s output of it, never inflated whole', async () => {
  const bound = 2 * MiB;
  // A bomb: 64 MiB of one line packs into a few tens of KiB.
  const bomb = toBase64url(deflateRawSync(Buffer.from('step 1\n'.repeat(64 * MiB / 8))));
  // The inflater counts what it is handed: a few slices, not the link.
  const Inflater = globalThis.DecompressionStream;
  let fed = 0;
  globalThis.DecompressionStream = class {
    constructor(format) {
      const inner = new Inflater(format), writer = inner.writable.getWriter();
      this.readable = inner.readable;
      this.writable = new WritableStream({
        write: (chunk) => { fed += chunk.length; return writer.write(chunk); },
        close: () => writer.close(),
        abort: (reason) => writer.abort(reason),
      });
    }
  };
  let read;
  try {
    read = await readFragment(bomb, bound);
  } finally {
    globalThis.DecompressionStream = Inflater;
  }
  assert.equal(read.tooLarge, true);
  assert.ok(read.inflated > bound && read.inflated <= bound + kPackedSlice * 1032,
            `inflated ${read.inflated} bytes of a bound of ${bound}`);
  const packed = Buffer.from(bomb, 'base64url').length;
  assert.ok(fed <= 8 * kPackedSlice && fed < packed,
            `the inflater was handed ${fed} of the link's ${packed} bytes`);
  // To the byte: the bound itself is a session, one byte more is not.
  const exactly = Buffer.alloc(bound, 'a');
  assert.equal((await readFragment(toBase64url(deflateRawSync(exactly)), bound)).size, bound);
  const over = await readFragment(toBase64url(deflateRawSync(Buffer.alloc(bound + 1, 'a'))),
                                  bound);
  assert.equal(over.tooLarge, true);
});

test('a read no longer wanted stops and says nothing', async () => {
  const fragment = toBase64url(deflateRawSync(Buffer.from('step 1\n'.repeat(MiB))));
  let asked = 0;
  const read = await readFragment(fragment, 256 * MiB, () => ++asked < 2);
  assert.deepEqual(read, { abandoned: true });
  assert.deepEqual(await readFragment('AAAAAAAA', 256 * MiB, () => false), { abandoned: true });
});

test('a browser without the streams says so, both ways', async () => {
  const { CompressionStream: compress, DecompressionStream: decompress } = globalThis;
  try {
    delete globalThis.CompressionStream;
    delete globalThis.DecompressionStream;
    assert.deepEqual(await makeLink(page, text('digest\n')), { refusal: words.cannotMake });
    assert.deepEqual(await readFragment('AwA', 256 * MiB), { refusal: words.cannotRead });
  } finally {
    globalThis.CompressionStream = compress;
    globalThis.DecompressionStream = decompress;
  }
});

test('a trace encoded here and read back prints what the native tool prints for the file',
     async () => {
  const tool = process.env.PLIVORA_TRACE;
  assert.ok(tool, 'PLIVORA_TRACE names the native plivora-trace');
  const scratch = mkdtempSync(join(tmpdir(), 'plivora-link-'));
  try {
    for (const file of ['docs/sessions/first.trace', 'tests/data/stirred.trace']) {
      const original = readFileSync(join(root, file));
      const read = await readFragment(fragmentOf((await makeLink(page, original)).link),
                                      256 * MiB);
      const copy = join(scratch, 'read.trace');
      writeFileSync(copy, joined(read));
      const expected = execFileSync(tool, [join(root, file)], { maxBuffer: 256 * MiB });
      const got = execFileSync(tool, [copy], { maxBuffer: 256 * MiB });
      assert.ok(got.equals(expected), `${file}: the same output`);
      // A recorded session ends on the digest the replay page shows; the stirred script
      // on a dump.
      const last = got.toString().trimEnd().split('\n').pop();
      if (file.startsWith('docs/')) assert.match(last, /^digest 0x[0-9a-f]{16}$/, file);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
