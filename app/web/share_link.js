// The share link: a recorded session in the fragment of a replay page's address, compressed
// with raw deflate and written in base64url. Nothing is sent anywhere, and the replay page needs
// no server of ours to read it. Both directions live here, with the link's bound, so that the
// live page that makes a link and the replay page that reads one cannot drift apart.
//
// Reading is bounded twice: the whole link is short, but raw deflate packs up to 1032 bytes in
// one, so the inflater is handed a small slice at a time, each only once what it made of the
// last has been read. A slice makes at most a few MiB, and inflating stops within that of the
// script bound, where a link handed over whole would be inflated whole.

// A link this long or longer is refused: past 64 KiB some browsers and mail readers cut it.
export const kLongestLink = 64 * 1024;
export const kPackedSlice = 4096;

export const words = {
  cannotMake: 'this browser cannot make a link: save it instead',
  tooLong: 'too long for a link: save it instead',
  cannotRead: 'this browser cannot read a link: save it instead',
  notBase64url: 'this link holds no session: its fragment is not base64url',
  damaged: 'this link holds no session: it is damaged or cut short',
};

export function toBase64url(bytes) {
  let text = '';
  for (let k = 0; k < bytes.length; k += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of a base64url text, its padding optional; null for anything else.
export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]+={0,2}$/.test(text)) return null;
  try {
    return Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')),
                           (c) => c.charCodeAt(0));
  } catch {
    return null;  // a length no base64 has
  }
}

// The link to `page` (the replay page's address) that holds `bytes`: { link } or { refusal }
// in words. Throws what the compressor throws.
export async function makeLink(page, bytes) {
  if (typeof CompressionStream === 'undefined') return { refusal: words.cannotMake };
  const packed = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const fragment = toBase64url(new Uint8Array(await new Response(packed).arrayBuffer()));
  const link = page.split('#')[0] + '#' + fragment;
  if (link.length >= kLongestLink) return { refusal: words.tooLong };
  return { link };
}

// The session a fragment (without its '#') holds, inflated to at most `largest` bytes:
// { chunks, size } with the bytes in order, or { refusal } in words, or { tooLarge: true,
// inflated } once past `largest` (whose words are the program's). `wanted()` is asked before
// each piece: once false, reading stops and the answer is { abandoned: true }.
export function readFragment(fragment, largest, wanted = () => true) {
  if (typeof DecompressionStream === 'undefined') {
    return Promise.resolve({ refusal: words.cannotRead });
  }
  const packed = fromBase64url(fragment);
  if (!packed) return Promise.resolve({ refusal: words.notBase64url });
  const inflater = new DecompressionStream('deflate-raw');
  const writer = inflater.writable.getWriter(), reader = inflater.readable.getReader();
  let chunks = [], size = 0, fed = 0, stopped = false;
  function stop() {
    stopped = true;
    chunks = [];
    reader.cancel().catch(() => {});
    writer.abort().catch(() => {});
  }
  function feed() {
    if (stopped) return;
    if (fed >= packed.length) {
      writer.close().catch(() => {});
      return;
    }
    const slice = packed.subarray(fed, fed + kPackedSlice);
    fed += slice.length;
    writer.write(slice).then(feed, () => {});  // a damaged stream is the reader's to say
  }
  function next(part) {
    if (!wanted()) {
      stop();
      return { abandoned: true };
    }
    if (part.done) return { chunks, size };
    size += part.value.length;
    if (size > largest) {
      stop();
      return { tooLarge: true, inflated: size };
    }
    chunks.push(part.value);
    return reader.read().then(next);
  }
  feed();
  return reader.read().then(next).catch(() => {
    if (!stopped) stop();
    return wanted() ? { refusal: words.damaged } : { abandoned: true };
  });
}
