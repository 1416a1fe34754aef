// The replay page's GIF encoder (app/web/gif_encoder.js, as its worker runs it) under node, on
// the GIF tests' frames of the shipped session (steps 2662 to 2701), fed over and over, a new
// GIF every 40 frames: frames a second, the median of five rounds of a few seconds each.
//
//   node bench/gif_encoder_bench.mjs [ENCODER.js]
//
// ENCODER.js: another copy of gif_encoder.js to time instead, say an earlier one.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { decodeGif } from '../tests/web/modules/gif_decoder.mjs';

const tests = new URL('../tests/web/', import.meta.url);
const gifencFile = join(dirname(createRequire(new URL('package.json', tests))
                                .resolve('gifenc/package.json')), 'dist', 'gifenc.esm.js');
const gifenc = await import(pathToFileURL(gifencFile));
// As a module whatever its folder says of its files (the site's have no package.json).
const encoderFile = process.argv[2] ? resolve(process.argv[2])
                                    : new URL('../app/web/gif_encoder.js', import.meta.url);
const { gifEncoder } = await import('data:text/javascript;base64,' +
                                    readFileSync(encoderFile).toString('base64'));

const shipped = decodeGif(readFileSync(new URL('../tests/data/first-2662-2701.gif',
                                               import.meta.url)));
const { width, height } = shipped;
const rgbaOf = (picture) => {  // bottom row first, as WebGL reads
  const rgba = new Uint8Array(width * height * 4), words = new Uint32Array(rgba.buffer);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) words[y * width + x] = picture[(height - 1 - y) * width + x] | 0xff000000;
  }
  return rgba;
};
const frames = shipped.frames.map(rgbaOf);

function round(seconds) {
  let done = 0;
  const began = performance.now();
  while (performance.now() - began < seconds * 1000) {
    const encoder = gifEncoder(gifenc, { width, height, delay: 20 });
    for (const frame of frames) encoder.frame(frame);
    encoder.finish('');
    done += frames.length;
  }
  return done / ((performance.now() - began) / 1000);
}

round(1);  // compiled fully
const rounds = Array.from({ length: 5 }, () => round(3)).sort((a, b) => a - b);
console.log(`${rounds[2].toFixed(0)} frames a second (rounds: ${rounds.map((r) => r.toFixed(0)).join(', ')})`);
