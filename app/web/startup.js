// The start-up both pages share: whether this browser can run the program at all, the offline
// worker's registration, and the program's start with every way it can fail said in words.
// The pages decide only where those words go. Also the names of the files they save.

// A tiny module with one SIMD instruction: valid wherever WebAssembly SIMD is.
export const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3,
                                         2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

// What both pages' stage holds beside the canvas and the line for a failure to start, which are
// in their markup: the canvas's label `label`, which says its keys, the button that leaves
// full screen (site.css shows it there) and the words for a browser that cannot run the
// program. Written first of all, before anything looks for them.
export function writeStage(doc, label) {
  const canvas = doc.getElementById('canvas');
  canvas.setAttribute('aria-label', label);
  canvas.parentElement.insertAdjacentHTML('afterend',
    '<button id="leave-fullscreen">Leave full screen</button><p id="unsupported" hidden>' +
    'Plivora needs a browser with WebGL and WebAssembly, and this one has them switched off ' +
    'or lacks them.</p>');
}

// The page's code has run: the words each page holds for when it could not be loaded go.
export function codeRan(doc) {
  const unloaded = doc.getElementById('unloaded');
  if (unloaded) unloaded.remove();
}

// WebGL, WebAssembly and its SIMD: the program needs all three.
export function supported(win) {
  let webgl = false;
  try {
    webgl = !!(win.WebGLRenderingContext && win.document.createElement('canvas').getContext('webgl'));
  } catch {
    webgl = false;
  }
  const wasm = win.WebAssembly;
  return webgl && typeof wasm === 'object' && wasm !== null &&
         typeof wasm.validate === 'function' && wasm.validate(simdProbe);
}

// The site's files kept for offline use, once the page has loaded (sw.js). A browser that
// refuses (a private window, say) runs the page as it is.
export function registerWorker(win) {
  if (!win.navigator || !('serviceWorker' in win.navigator)) return;
  win.addEventListener('load', () => {
    win.navigator.serviceWorker.register('sw.js').catch(() => {});
  });
}

// The programs take the canvas's presses for the liquid and stop their default, which is also
// what moves the focus: a press on the canvas moves it as that default would, away from a
// control pressed before (which space would press again) and, in a frame, into the frame, so
// that an embed clicked on takes the keys from the page around it. The canvas itself keeps the
// focus it has: its keys stir the liquid, pressing its buttons by events on it.
export function focusOnPress(win, canvas) {
  canvas.addEventListener('mousedown', () => {
    const focused = win.document.activeElement;
    if (focused && focused !== win.document.body && focused !== canvas) focused.blur();
    win.focus();
  });
}

// The program has drawn a frame: program_pre.js counts them from 0, so a count that is there says
// only that program_pre.js ran.
export function drawn(win) {
  return win.plivoraFrames > 0;
}

// What an abort says: a fault once the program ran, else its .wasm did not load or start.
export function abortWords(names, running) {
  return running ? names.program + ' stopped on a fault'
                 : names.wasm + ' could not be loaded or started';
}

// What an error thrown before the first frame says (the program and its script of two builds,
// say), though emscripten's runtime does not call it an abort: program_pre.js sets Module.scriptRan
// as the program's script starts, so an error before it is the script's own.
export function startErrorWords(names, scriptRan, message) {
  return !scriptRan ? names.script + ' arrived damaged or is not the program'
                    : names.program + ' failed to start (' + message + ')';
}

// The emscripten program `names.script` started with the page's `module` settings. `running()`
// says whether it has got under way (it decides an abort's words); `broken(words)` is told the
// first failure only, whose words stay, and a program that failed before its runtime was up
// is not handed to the page after all. Returns the Module object the program runs with.
export function startProgram(win, { names, module, running, broken }) {
  let failed = false;
  const fail = (words) => {
    if (failed) return;
    failed = true;
    broken(words);
  };
  const Module = win.Module = {
    // The fixed-pipeline emulation announces itself; nothing for a visitor to act on.
    printErr(text) {
      if (!/^WARNING: using emscripten GL/.test(text)) console.warn(text);
    },
    // What went wrong in detail is in the console; the page says it in words.
    onAbort() {
      fail(abortWords(names, running()));
    },
    // program_pre.js's own loading of the .wasm, in its words.
    cannotStart: fail,
    ...module,
    onRuntimeInitialized() {
      if (!failed && module.onRuntimeInitialized) module.onRuntimeInitialized();
    },
  };
  win.addEventListener('error', (event) => {
    if (!drawn(win)) fail(startErrorWords(names, Module.scriptRan, event.message));
  });
  const script = win.document.createElement('script');
  script.onerror = () => fail(names.script + ' could not be loaded');
  script.src = names.script;
  win.document.body.appendChild(script);
  return Module;
}

// The name of a file saved now, `plivora-YYYYMMDD-HHMMSS.EXTENSION` by the local clock. A name
// given already since the page opened (a second save within the second, or an hour the clock
// goes through twice) gets -2, -3 and on before its extension, so that no download replaces
// another.
const given = new Set();
export function savedName(extension, now = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  const stamp = 'plivora-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) +
                '-' + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds());
  let name = stamp + '.' + extension;
  for (let k = 2; given.has(name); k++) name = stamp + '-' + k + '.' + extension;
  given.add(name);
  return name;
}

// `blob` downloaded as a visitor's click on a link downloads it, named as savedName names a
// file with `extension`; the name is returned. The address of the last download of each
// extension is kept until the next one of it, then freed.
const offered = new Map();
export function downloadFile(document, blob, extension) {
  if (offered.has(extension)) URL.revokeObjectURL(offered.get(extension));
  offered.set(extension, URL.createObjectURL(blob));
  const link = document.createElement('a');
  link.href = offered.get(extension);
  link.download = savedName(extension);
  document.body.appendChild(link);
  link.click();
  link.remove();
  return link.download;
}
