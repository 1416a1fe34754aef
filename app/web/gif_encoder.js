// The GIF's encoder, a frame at a time, for the worker (gif_worker.js) to run off the page's
// thread: each frame (RGBA, bottom row first, as WebGL gives them) is turned into the
// palette's indices and written at once, so that only the GIF so far and one frame are ever
// held. Small for what it shows: the drawing has a few flat colours, so the palette is those
// of the first frame (at most 255, a colour that comes later takes the nearest), index 0 is
// transparent, and every frame after the first is only the rectangle of pixels that changed,
// the unchanged ones within it transparent over the frame before.
// gifenc's functions are handed in, so that the worker brings the copy the site serves and a
// test under node the same package's.

// A comment extension: the text in sub-blocks of at most 255 bytes.
function comment(text) {
  const body = new TextEncoder().encode(text), out = [0x21, 0xfe];
  for (let k = 0; k < body.length; k += 255) {
    const part = body.subarray(k, k + 255);
    out.push(part.length, ...part);
  }
  out.push(0);
  return out;
}

// A GIF of frames `width` x `height`, each shown `delay` ms: frame(rgba) adds one and says
// { written, size }, the frames and bytes so far; finish(text) gives the whole GIF, `text` its
// comment.
export function gifEncoder({ GIFEncoder, quantize, nearestColorIndex }, { width, height, delay }) {
  // A GIF's sizes, and its delay in hundredths, are 16 bits.
  for (const [what, value, given, least] of [['width', width, width, 1],
                                             ['height', height, height, 1],
                                             ['delay', delay / 10, `${delay} ms`, 0]]) {
    if (!Number.isInteger(value) || value < least || value > 65535)
      throw new Error(`a GIF's ${what} cannot be ${given}`);
  }
  const gif = GIFEncoder();
  let previous = new Uint8Array(width * height), current = new Uint8Array(width * height);
  let palette = null, depth = 1, known = null, written = 0;

  // The index of a colour: its own, or the nearest one's when the first frame lacked it.
  function indexOf(colour) {
    let index = known.get(colour);
    if (index === undefined) {
      index = 1 + nearestColorIndex(palette.slice(1), [colour & 255, (colour >>> 8) & 255,
                                                       (colour >>> 16) & 255]);
      known.set(colour, index);
    }
    return index;
  }

  // Palette indices of one frame, top row first, into `into`, and the rectangle where they
  // differ from `before`'s, found in the same pass ({ left, right, top, bottom }, right < 0
  // when none differs). Neighbouring pixels are mostly one colour, so the last pixel's index
  // is kept and most pixels are never looked up.
  function indicesOf(rgba, into, before) {
    const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    let left = width, right = -1, top = height, bottom = -1;
    let lastPixel = pixels[0], lastIndex = indexOf(lastPixel | 0xff000000);
    for (let y = 0; y < height; y++) {
      const from = (height - 1 - y) * width, to = y * width;
      let first = -1, last = -1;
      for (let x = 0; x < width; x++) {
        const pixel = pixels[from + x];
        if (pixel !== lastPixel) lastPixel = pixel, lastIndex = indexOf(pixel | 0xff000000);
        into[to + x] = lastIndex;
        if (lastIndex !== before[to + x]) {
          if (first < 0) first = x;
          last = x;
        }
      }
      if (last < 0) continue;
      if (first < left) left = first;
      if (last > right) right = last;
      if (y < top) top = y;
      bottom = y;
    }
    return { left, right, top, bottom };
  }

  function choosePalette(rgba) {
    const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    const seen = new Set();
    for (let k = 0; k < pixels.length && seen.size <= 255; k++) seen.add(pixels[k] | 0xff000000);
    known = new Map();
    let colours;
    if (seen.size <= 255) {
      colours = [...seen].map((c) => [c & 255, (c >>> 8) & 255, (c >>> 16) & 255]);
      [...seen].forEach((c, k) => known.set(c, k + 1));
    } else {
      colours = quantize(rgba, 255, { format: 'rgb565' });
    }
    palette = [[255, 255, 255], ...colours];  // 0: transparent
    depth = Math.max(1, Math.ceil(Math.log2(palette.length)));
  }

  function writeFirst(indices) {
    gif.writeFrame(indices, width, height, { palette, delay, colorDepth: depth, repeat: 0,
                                             dispose: 1 });
  }

  // The changed rectangle only, placed where it lies: gifenc writes every frame at (0, 0), so
  // the image descriptor's position is set in what it wrote.
  function writeChange(indices, before, changed) {
    let { left, right, top, bottom } = changed;
    if (right < 0) left = right = top = bottom = 0;  // nothing changed: one transparent pixel
    const w = right - left + 1, h = bottom - top + 1, part = new Uint8Array(w * h);
    for (let y = 0; y < h; y++) {
      const row = (top + y) * width + left;
      for (let x = 0; x < w; x++) {
        const now = indices[row + x];
        part[y * w + x] = now === before[row + x] ? 0 : now;
      }
    }
    const at = gif.bytesView().length;
    gif.writeFrame(part, w, h, { delay, colorDepth: depth, transparent: true,
                                 transparentIndex: 0, dispose: 1 });
    const bytes = gif.bytesView();
    if (bytes[at] !== 0x21 || bytes[at + 8] !== 0x2c) throw new Error('unexpected encoder output');
    bytes[at + 9] = left & 255, bytes[at + 10] = left >> 8;
    bytes[at + 11] = top & 255, bytes[at + 12] = top >> 8;
  }

  return {
    frame(rgba) {
      if (!previous) throw new Error('the GIF is finished: no frame can follow');
      if (!(rgba instanceof Uint8Array) || rgba.length !== width * height * 4) {
        throw new Error(`a frame of ${width} x ${height} is ${width * height * 4} bytes of ` +
                        `RGBA, not ${rgba && rgba.length}`);
      }
      if (!palette) choosePalette(rgba);
      const changed = indicesOf(rgba, current, previous);
      if (written === 0) writeFirst(current); else writeChange(current, previous, changed);
      [previous, current] = [current, previous];
      written++;
      return { written, size: gif.bytesView().length };
    },
    finish(text) {
      const body = gif.bytesView(), tail = comment(text);
      const whole = new Uint8Array(body.length + tail.length + 1);
      whole.set(body);
      whole.set(tail, body.length);
      whole[whole.length - 1] = 0x3b;  // the trailer
      previous = current = null;
      return whole;
    },
  };
}
