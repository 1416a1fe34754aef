// The GIF's encoder off the page's thread: gif.js sends the frames as the GIF's player reads
// them back, and each is encoded at once (gif_encoder.js), so that the page keeps drawing.
import * as gifenc from './gifenc.js';
import { gifEncoder } from './gif_encoder.js';

let encoder = null;  // the GIF being made

function fail(error) {
  const memory = error instanceof RangeError || /memory/i.test(String(error && error.message));
  encoder = null;
  postMessage({ failed: memory ? 'memory' : String(error && error.message || error) });
}

onmessage = (event) => {
  const message = event.data;
  try {
    // Only the page's script can post here, but a message of another shape is said, not thrown.
    if (!message || typeof message !== 'object') throw new Error('not a message of the GIF\'s');
    if (!message.start && !encoder) throw new Error('a frame or finish before the GIF was started');
    if (message.start) {
      encoder = gifEncoder(gifenc, message.start);
    } else if (message.frame) {
      const frame = message.frame instanceof ArrayBuffer ? new Uint8Array(message.frame) : null;
      postMessage(encoder.frame(frame));
    } else if (message.finish) {
      const whole = encoder.finish(message.finish.comment);
      encoder = null;
      postMessage({ gif: whole.buffer }, [whole.buffer]);
    }
  } catch (error) {
    fail(error);
  }
};
