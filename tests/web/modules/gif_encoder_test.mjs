// The replay page's GIF encoder (app/web/gif_encoder.js, which gif_worker.js runs) under node,
// with the gifenc the site serves: the GIF a decoder reads back is every frame fed in, pixel for
// pixel, whatever the number of colours and wherever a frame changes, up to its edges, at full
// and at half size; its delays, comment and trailer are the ones asked for; the frames of a
// shipped session's GIF make the same bytes as ever. Decoded by the tests' own small decoder
// (gif_decoder.mjs), composited as a browser composites a GIF.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { gifEncoder } from '../../../app/web/gif_encoder.js';
import { UNSET, decodeGif } from './gif_decoder.mjs';

// gifenc's module as the site serves it (its build copies this file), from the tests' packages.
const gifencFile = join(dirname(createRequire(import.meta.url).resolve('gifenc/package.json')),
                        'dist', 'gifenc.esm.js');
const gifenc = await import('data:text/javascript;base64,' +
                            readFileSync(gifencFile).toString('base64'));

// Colour k, all of them far enough apart that none is another's nearest by chance.
const colourOf = (k) => k | (255 - k) << 8 | ((k * 7) & 255) << 16;

// RGBA as WebGL's readPixels gives it: the bottom row first.
function rgbaOf(picture, width, height) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const c = picture[(height - 1 - y) * width + x], at = 4 * (y * width + x);
      rgba.set([c & 255, (c >> 8) & 255, (c >> 16) & 255, 255], at);
    }
  }
  return rgba;
}

// The first frame holds every colour; each later one changes a part of the one before that
// reaches an edge of the picture or of its own rectangle: a column, a row, the corners, a
// pixel, an inner block, everything, nothing.
function framesOf(colours, width, height) {
  const first = Array.from({ length: width * height }, (_, k) => colourOf(k % colours));
  const frames = [first], right = width - 1, bottom = height - 1;
  const next = (c) => colourOf(((c & 255) + 1) % colours);
  const changes = [
    (x) => x === right, (x) => x === 0, (x, y) => y === 0, (x, y) => y === bottom,
    (x, y) => (x === 0 || x === right) && (y === 0 || y === bottom),
    (x, y) => x === right && y === bottom, (x, y) => x === 0 && y === 0,
    (x, y) => x >= 5 && x <= 9 && y >= 3 && y <= 7,
    (x, y) => x === 12 && y >= 4 && y <= 20, (x, y) => y === 11 && x >= 3 && x <= 30,
    () => true, () => false, (x, y) => x === right - 1 && y === bottom - 1,
  ];
  for (const where of changes) {
    frames.push(frames.at(-1).map((c, k) => where(k % width, Math.floor(k / width)) ? next(c) : c));
  }
  return frames;
}

function encode(frames, start, text = 'Plivora, a test\'s frames') {
  const encoder = gifEncoder(gifenc, start);
  frames.forEach((frame, k) => {
    assert.equal(encoder.frame(rgbaOf(frame, start.width, start.height)).written, k + 1);
  });
  return encoder.finish(text);
}

// Where the decoded frame first differs from the one fed in, in words; '' when it does not.
function firstDifference(fed, got, width) {
  const k = fed.findIndex((c, at) => c !== got[at]);
  const hex = (c) => c === UNSET ? 'nothing' : c.toString(16).padStart(6, '0');
  return k < 0 ? '' : `pixel (${k % width}, ${Math.floor(k / width)}) is ${hex(got[k])}, ` +
                      `fed ${hex(fed[k])}`;
}

test('every frame reads back as fed, whatever its number of colours', () => {
  const width = 41, height = 29;
  for (const colours of [3, 5, 17, 129, 255]) {
    const frames = framesOf(colours, width, height);
    const gif = decodeGif(encode(frames, { width, height, delay: 20 }));
    assert.ok(gif.table >= colours + 1 && gif.table < 2 * (colours + 1),
              `${colours} colours: a table of ${gif.table}, room for them and transparency`);
    assert.equal(gif.frames.length, frames.length, `${colours} colours: every frame`);
    frames.forEach((frame, k) => {
      assert.equal(firstDifference(frame, gif.frames[k], width), '',
                   `${colours} colours, frame ${k}`);
    });
  }
});

test('the worker\'s sizes, full and half: the GIF is that size and shows each frame whole', () => {
  for (const [width, height] of [[500, 344], [250, 172]]) {
    const frames = framesOf(17, width, height);
    const text = `Plivora, steps 1 to ${frames.length} of the session\ndigest 0x0123456789abcdef`;
    const gif = decodeGif(encode(frames, { width, height, delay: 20 }, text));
    assert.deepEqual([gif.width, gif.height], [width, height]);
    assert.deepEqual(gif.delays, frames.map(() => 2), 'each frame 2 hundredths');
    assert.deepEqual(gif.comments, [text]);
    frames.forEach((frame, k) => {
      assert.equal(firstDifference(frame, gif.frames[k], width), '',
                   `${width} x ${height}, frame ${k}`);
    });
  }
});

test('a colour the first frame did not have is drawn as the nearest one it had', () => {
  const width = 41, height = 29, frames = framesOf(5, width, height);
  const later = frames.at(-1).slice(), expected = later.slice();
  later[later.length - 1] = colourOf(3) + 1, expected[later.length - 1] = colourOf(3);
  later[0] = 2 | 250 << 8 | 16 << 16, expected[0] = colourOf(2);
  const gif = decodeGif(encode([...frames, later], { width, height, delay: 20 }));
  assert.equal(firstDifference(expected, gif.frames.at(-1), width), '');
});

// Past 255 colours the palette is the quantizer's: every colour is drawn near its own, the ones
// met last as well as the first, from one colour too many (256) to many more.
test('a first frame of more than 255 colours draws each of them near itself', () => {
  const width = 41, height = 29;
  for (const colours of [256, 300]) {
    // 255 dark colours met first (the bottom row first, as WebGL reads), then bright ones far
    // from all of them.
    const colourOfMet = (met) => {
      const m = met % colours;
      return m < 255 ? (m % 16) * 4 | Math.floor(m / 16) * 4 << 8
                     : 255 | 255 << 8 | (m - 255) * 5 << 16;
    };
    const first = Array.from({ length: width * height }, (_, k) =>
      colourOfMet((height - 1 - Math.floor(k / width)) * width + k % width));
    const second = first.map((c, k) => k < width ? colourOfMet(colours - 1 - k) : c);  // a row
    const gif = decodeGif(encode([first, second], { width, height, delay: 20 }));
    assert.ok(gif.table <= 256, `${colours} colours: a table of ${gif.table}`);
    [first, second].forEach((fed, frame) => {
      const far = fed.findIndex((c, k) => gif.frames[frame][k] === UNSET ||
                                           [0, 8, 16].some((shift) =>
                                             Math.abs((c >> shift & 255) -
                                                      (gif.frames[frame][k] >> shift & 255)) > 8));
      assert.equal(far, -1, `${colours} colours, frame ${frame}: pixel ${far} fed ` +
                            `${fed[far]?.toString(16)}, drawn ${gif.frames[frame][far]?.toString(16)}`);
    });
  }
});

// The comment in sub-blocks of at most 255 bytes, whatever its length.
test('a comment of any length reads back whole', () => {
  const width = 5, height = 3, frames = framesOf(3, width, height);
  for (const length of [0, 1, 254, 255, 256, 510, 511, 1000]) {
    const text = Array.from({ length }, (_, k) => String.fromCharCode(97 + k % 26)).join('');
    const gif = decodeGif(encode(frames, { width, height, delay: 20 }, text));
    assert.deepEqual(gif.comments, [text], `a comment of ${length} bytes`);
    assert.equal(gif.frames.length, frames.length, `a comment of ${length} bytes`);
  }
});

// The shipped session's steps 2662 to 2701, where its block first falls (plivora-replay's GIF
// of them, tests/data): the page's encoder fed the same frames makes the same bytes as it
// always has, its palette, rectangles and codes, so a faster encoder that changes the file
// fails here.
test('the frames of a shipped session\'s GIF make the same bytes as ever', () => {
  const shipped = decodeGif(readFileSync(new URL('../../data/first-2662-2701.gif',
                                                 import.meta.url)));
  const { width, height } = shipped;
  assert.equal(shipped.frames.length, 40);
  const gif = encode(shipped.frames, { width, height, delay: 20 }, shipped.comments[0]);
  assert.equal(createHash('sha256').update(gif).digest('hex'),
               '552f0ce072c3dc2a7e8e72fa683dda3e4dfb396ba752efca955f907e49839378');
});

// The encoder held to what a GIF can hold and to the frames it was started for: a size past
// a GIF's 16 bits, or none, is refused in words; so is a frame of the wrong size or kind,
// rather than read past or short (a short one once failed as if memory had run out).
test('sizes a GIF cannot hold, and frames not of the GIF\'s size, are refused in words', () => {
  for (const start of [{ width: 0, height: 10 }, { width: 10, height: -1 },
                       { width: 65536, height: 10 }, { width: 10.5, height: 10 },
                       { width: '10', height: 10 }, { width: 10, height: Infinity },
                       { width: 10, height: 10, delay: -10 }, { width: 10, height: 10, delay: 1e9 }]) {
    assert.throws(() => gifEncoder(gifenc, { delay: 20, ...start }),
                  (error) => !(error instanceof RangeError) && /a GIF's/.test(error.message),
                  JSON.stringify(start));
  }
  const width = 5, height = 3, frames = framesOf(3, width, height);
  const fed = (frame) => {
    const encoder = gifEncoder(gifenc, { width, height, delay: 20 });
    encoder.frame(rgbaOf(frames[0], width, height));
    return () => encoder.frame(frame);
  };
  const whole = rgbaOf(frames[1], width, height);
  for (const [what, frame] of [['short', whole.subarray(0, whole.length - 4)],
                               ['long', Uint8Array.of(...whole, 1, 2, 3, 4)],
                               ['of another kind', Array.from(whole)], ['missing', undefined],
                               ['cut mid-pixel', whole.subarray(1)]]) {
    assert.throws(fed(frame), (error) => !(error instanceof RangeError) &&
                                         /a frame of 5 x 3 is 60 bytes/.test(error.message), what);
  }
  // A frame after the GIF is finished: refused too.
  const encoder = gifEncoder(gifenc, { width, height, delay: 20 });
  encoder.frame(whole);
  encoder.finish('');
  assert.throws(() => encoder.frame(whole), /finished/);
});

// The worker (gif_worker.js) as the page's script meets it, its module's code run here with
// gifenc and the encoder handed in: it answers every message, of any shape, with progress, the
// GIF or a failure in words, and never with a throw that would leave the page waiting.
function startWorkerHere() {
  const source = readFileSync(new URL('../../../app/web/gif_worker.js', import.meta.url), 'utf8')
    .replace(/^import .*$/gm, '');
  const posted = [];
  const onmessage = new Function('gifenc', 'gifEncoder', 'postMessage',
                                 `let onmessage;\n${source}\nreturn onmessage;`)(
    gifenc, gifEncoder, (message) => posted.push(message));
  return { send: (data) => onmessage({ data }), posted };
}

test('the worker answers messages of any shape in words, and still makes a GIF after them', () => {
  const worker = startWorkerHere();
  const width = 5, height = 3, frames = framesOf(3, width, height);
  const frame = (k) => rgbaOf(frames[k], width, height).buffer;
  const hostile = [
    [null, /not a message of the GIF's/], [undefined, /not a message of the GIF's/],
    ['setimmediate', /not a message of the GIF's/], [42, /not a message of the GIF's/],
    [{ frame: frame(0) }, /before the GIF was started/],
    [{ finish: { comment: '' } }, /before the GIF was started/],
    [{ start: { width: 70000, height: 3, delay: 20 } }, /a GIF's width/],
    [{ start: {} }, /a GIF's width/],
  ];
  for (const [data, said] of hostile) {
    worker.posted.length = 0;
    worker.send(data);
    assert.equal(worker.posted.length, 1, JSON.stringify(data));
    assert.match(String(worker.posted[0].failed), said, JSON.stringify(data));
  }
  // A frame not of the GIF's size or kind (each ends the GIF it was sent to).
  for (const [data, said] of [[{ frame: 12 }, /a frame of 5 x 3 is 60 bytes/],
                              [{ frame: 'pixels' }, /a frame of 5 x 3 is 60 bytes/],
                              [{ frame: new ArrayBuffer(8) }, /a frame of 5 x 3 is 60 bytes/]]) {
    worker.send({ start: { width, height, delay: 20 } });
    worker.posted.length = 0;
    worker.send(data);
    assert.equal(worker.posted.length, 1, JSON.stringify(data));
    assert.notEqual(worker.posted[0].failed, 'memory', JSON.stringify(data));
    assert.match(String(worker.posted[0].failed), said, JSON.stringify(data));
  }
  // Started again, as the page starts each GIF: it is made whole.
  worker.posted.length = 0;
  worker.send({ start: { width, height, delay: 20 } });
  frames.forEach((_, k) => worker.send({ frame: frame(k) }));
  worker.send({ finish: { comment: 'after hostile messages' } });
  assert.deepEqual(worker.posted.slice(0, -1).map((m) => m.written),
                   frames.map((_, k) => k + 1));
  const gif = decodeGif(new Uint8Array(worker.posted.at(-1).gif));
  assert.deepEqual(gif.comments, ['after hostile messages']);
  frames.forEach((fed, k) => assert.equal(firstDifference(fed, gif.frames[k], width), '', `${k}`));
});
