// A small GIF decoder for the GIF encoder's test and benchmark: every block a GIF of the
// replay page's may hold, checked as it is read, each frame composited over the one before as
// a browser composites it.
import assert from 'node:assert/strict';

export const UNSET = -1;  // a pixel no frame drew, or drew with an index past its table

// A GIF's frames composited each over the one before (0xBBGGRR, top row first), with what a
// viewer needs to show them: the size, the global table's length, the delays, the comments.
export function decodeGif(bytes) {
  const read16 = (at) => bytes[at] | bytes[at + 1] << 8;
  assert.equal(String.fromCharCode(...bytes.subarray(0, 6)), 'GIF89a');
  const width = read16(6), height = read16(8), flags = bytes[10];
  const tableOf = (at, size) => Array.from({ length: size },
                                           (_, k) => bytes[at + 3 * k] | bytes[at + 3 * k + 1] << 8 |
                                                     bytes[at + 3 * k + 2] << 16);
  let at = 13, table = [];
  if (flags & 0x80) {
    table = tableOf(at, 2 << (flags & 7));
    at += 3 * table.length;
  }
  const subBlocks = () => {
    const parts = [];
    while (bytes[at]) parts.push(bytes.subarray(at + 1, at + 1 + bytes[at])), at += 1 + bytes[at];
    at++;
    return Buffer.concat(parts);
  };
  const canvas = new Array(width * height).fill(UNSET), frames = [], delays = [], comments = [];
  let control = null;
  for (;;) {
    assert.ok(at < bytes.length, 'the GIF ends before its trailer');
    const kind = bytes[at++];
    if (kind === 0x3b) break;
    if (kind === 0x21) {
      const label = bytes[at++], body = subBlocks();
      if (label === 0xf9) {
        control = { disposal: (body[0] >> 2) & 7, delay: body[1] | body[2] << 8,
                    transparent: body[0] & 1 ? body[3] : -1 };
      }
      if (label === 0xfe) comments.push(body.toString());
      continue;
    }
    assert.equal(kind, 0x2c, `a block the GIF may not hold, 0x${kind.toString(16)}, at ${at - 1}`);
    const left = read16(at), top = read16(at + 2), w = read16(at + 4), h = read16(at + 6);
    const local = bytes[at + 8];
    at += 9;
    let colours = table;
    if (local & 0x80) colours = tableOf(at, 2 << (local & 7)), at += 3 * colours.length;
    assert.ok(control && control.disposal === 1 && !(local & 0x40),
              `frame ${frames.length} lies whole over the one before`);
    assert.ok(left + w <= width && top + h <= height, `frame ${frames.length} within the GIF`);
    const minimum = bytes[at++], indices = lzw(minimum, subBlocks(), w * h);
    assert.equal(indices.length, w * h, `frame ${frames.length}'s pixels`);
    for (let k = 0; k < w * h; k++) {
      if (indices[k] === control.transparent) continue;
      canvas[(top + Math.floor(k / w)) * width + left + k % w] =
        indices[k] < colours.length ? colours[indices[k]] : UNSET;
    }
    frames.push(canvas.slice());
    delays.push(control.delay);
    control = null;
  }
  assert.equal(at, bytes.length, 'nothing after the trailer');
  return { width, height, table: table.length, frames, delays, comments };
}

// GIF's LZW: codes of growing width, least significant bit first; at most `most` indices.
function lzw(minimum, data, most) {
  const clear = 1 << minimum, end = clear + 1, out = [];
  let size = minimum + 1, dictionary = null, previous = null, held = 0, bits = 0;
  for (let k = 0; ;) {
    while (bits < size) {
      if (k >= data.length) return out;
      held |= data[k++] << bits, bits += 8;
    }
    const code = held & ((1 << size) - 1);
    held >>>= size, bits -= size;
    if (code === clear) {
      dictionary = Array.from({ length: end + 1 }, (_, c) => [c]);
      size = minimum + 1, previous = null;
      continue;
    }
    if (code === end || out.length >= most) return out;
    assert.ok(dictionary, 'the data starts with a clear code');
    assert.ok(code <= dictionary.length && (previous || code < dictionary.length),
              `code ${code} past the dictionary's ${dictionary.length}`);
    const entry = code < dictionary.length ? dictionary[code] : [...previous, previous[0]];
    out.push(...entry);
    if (previous && dictionary.length < 4096) dictionary.push([...previous, entry[0]]);
    previous = entry;
    if (dictionary.length === 1 << size && size < 12) size++;
  }
}
