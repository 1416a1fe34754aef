// The pages' start-up (app/web/startup.js) under node, against a browser made of plain objects:
// which browsers may run the program, the worker's registration, the words of each way the
// start can fail, and the names of the files the pages save.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { abortWords, codeRan, drawn, registerWorker, savedName, simdProbe, startProgram,
         supported } from '../../../app/web/startup.js';

// An engine without SIMD: it refuses any module that uses the v128 type or a SIMD opcode.
const withoutSimd = {
  validate: (bytes) => !bytes.includes(0x7b) && !bytes.includes(0xfd) &&
                       WebAssembly.validate(bytes),
};

function browser(options = {}) {
  const { webgl, context, wasm } = { webgl: true, context: () => ({}), wasm: WebAssembly,
                                     ...options };
  return {
    WebGLRenderingContext: webgl ? function () {} : undefined,
    WebAssembly: wasm,
    document: { createElement: () => ({ getContext: context }) },
  };
}

test('the program runs only where WebGL and WebAssembly with SIMD are', () => {
  const cases = [
    ['everything there', browser(), true],
    ['no WebGL at all', browser({ webgl: false }), false],
    ['WebGL switched off', browser({ context: () => null }), false],
    ['a canvas that throws', browser({ context: () => { throw new Error('no'); } }), false],
    ['no WebAssembly', browser({ wasm: undefined }), false],
    ['WebAssembly without SIMD', browser({ wasm: withoutSimd }), false],
    ['WebAssembly without validate', browser({ wasm: {} }), false],
  ];
  for (const [what, win, expected] of cases) assert.equal(supported(win), expected, what);
  // The probe is a module this engine compiles, and one of SIMD.
  assert.ok(new WebAssembly.Module(simdProbe));
  assert.equal(withoutSimd.validate(simdProbe), false);
});

test('the worker is registered once the page has loaded, and its refusal is quiet', async () => {
  const registered = [], listeners = {};
  const win = {
    navigator: { serviceWorker: { register: (file) => {
      registered.push(file);
      return Promise.reject(new Error('a private window'));
    } } },
    addEventListener: (type, listener) => { listeners[type] = listener; },
  };
  registerWorker(win);
  assert.deepEqual(registered, [], 'nothing before the page has loaded');
  listeners.load();
  assert.deepEqual(registered, ['sw.js']);
  await new Promise((resolve) => setTimeout(resolve, 0));  // an unhandled rejection fails here
  const bare = { navigator: {}, addEventListener: () => assert.fail('no worker to register') };
  registerWorker(bare);
});

const live = { script: 'plivora.js', wasm: 'plivora.wasm', program: 'the program' };
const replay = { script: 'replay.js', wasm: 'replay.wasm', program: 'the replay program' };

test('an abort says a fault once the program runs, else that its .wasm did not start', () => {
  assert.equal(abortWords(live, false), 'plivora.wasm could not be loaded or started');
  assert.equal(abortWords(live, true), 'the program stopped on a fault');
  assert.equal(abortWords(replay, false), 'replay.wasm could not be loaded or started');
  assert.equal(abortWords(replay, true), 'the replay program stopped on a fault');
});

function starting(names, running = () => false) {
  const said = [], appended = [], listeners = {}, started = [];
  const win = { document: { createElement: (tag) => ({ tag }),
                            body: { appendChild: (element) => appended.push(element) } },
                addEventListener: (type, listener) => { listeners[type] = listener; } };
  const settings = { canvas: 'the canvas', onRuntimeInitialized: () => started.push('started') };
  const Module = startProgram(win, { names, module: settings, running,
                                     broken: (words) => said.push(words) });
  return { win, Module, said, script: appended[0], appended, listeners, started };
}

test('the program\'s script is added once, with the page\'s settings', () => {
  const { win, Module, script, appended, started } = starting(live);
  assert.equal(win.Module, Module);
  assert.equal(appended.length, 1);
  assert.deepEqual([script.tag, script.src], ['script', 'plivora.js']);
  assert.equal(Module.canvas, 'the canvas');
  Module.onRuntimeInitialized();
  assert.deepEqual(started, ['started'], 'the page is told once the runtime is up');
});

test('each failure is said in its words, and the first one\'s words stay', () => {
  for (const names of [live, replay]) {
    const unloaded = starting(names);
    unloaded.script.onerror();
    unloaded.Module.onAbort();
    assert.deepEqual(unloaded.said, [names.script + ' could not be loaded']);

    let running = false;
    const aborted = starting(names, () => running);
    aborted.Module.onAbort();
    running = true;
    aborted.Module.onAbort();
    assert.deepEqual(aborted.said, [names.wasm + ' could not be loaded or started']);

    const faulted = starting(names, () => true);
    faulted.Module.onAbort();
    assert.deepEqual(faulted.said, [names.program + ' stopped on a fault']);

    // program_pre.js's own words for the .wasm, and a program that failed stays out of the page.
    const refused = starting(names);
    refused.Module.cannotStart(names.wasm + ' could not be loaded: the connection failed');
    refused.Module.onRuntimeInitialized();
    assert.deepEqual(refused.said, [names.wasm + ' could not be loaded: the connection failed']);
    assert.deepEqual(refused.started, [], 'a failed program is not handed to the page');

    // An error before the first frame: the script's own until program_pre.js has run, else the
    // program's start; once a frame is drawn, errors are not the start's.
    const damaged = starting(names);
    damaged.listeners.error({ message: 'SyntaxError' });
    assert.deepEqual(damaged.said, [names.script + ' arrived damaged or is not the program']);
    const mismatched = starting(names);
    mismatched.Module.scriptRan = true;
    mismatched.listeners.error({ message: 'table index is out of bounds' });
    assert.deepEqual(mismatched.said,
                     [names.program + ' failed to start (table index is out of bounds)']);
    const drawing = starting(names);
    drawing.win.plivoraFrames = 3;
    drawing.listeners.error({ message: 'later' });
    assert.deepEqual(drawing.said, []);
    // program_pre.js counts frames from 0 as it starts: a count of none is still the start's.
    const counting = starting(names);
    counting.Module.scriptRan = true;
    counting.win.plivoraFrames = 0;
    counting.listeners.error({ message: 'unreachable' });
    assert.deepEqual(counting.said, [names.program + ' failed to start (unreachable)']);
  }
});

test('a program has drawn once program_pre.js has counted a frame, not once it counts', () => {
  for (const [frames, expected] of [[undefined, false], [0, false], [1, true], [250, true]])
    assert.equal(drawn({ plivoraFrames: frames }), expected, `plivoraFrames ${frames}`);
});

test('a saved file is named by the local time, and never by a name given before', () => {
  const at = (...fields) => new Date(...fields);
  // Each case: the extension, the time, the name; in order, as the page gives them.
  const cases = [
    ['trace', at(2026, 0, 2, 3, 4, 5), 'plivora-20260102-030405.trace'],
    ['trace', at(2026, 0, 2, 3, 4, 5, 900), 'plivora-20260102-030405-2.trace'],
    ['png', at(2026, 0, 2, 3, 4, 5), 'plivora-20260102-030405.png'],
    ['trace', at(2026, 0, 2, 3, 4, 5, 999), 'plivora-20260102-030405-3.trace'],
    ['trace', at(2026, 0, 2, 3, 4, 6), 'plivora-20260102-030406.trace'],
    ['png', at(2026, 0, 2, 3, 4, 5, 1), 'plivora-20260102-030405-2.png'],
    ['trace', at(2026, 11, 31, 23, 59, 59), 'plivora-20261231-235959.trace'],
    // The hour a clock goes through twice, as it leaves summer time: its names are taken.
    ['trace', at(2026, 0, 2, 3, 4, 5), 'plivora-20260102-030405-4.trace'],
  ];
  for (const [extension, now, name] of cases)
    assert.equal(savedName(extension, now), name, `${extension} at ${now.toISOString()}`);
  // Without a time, the clock's now.
  assert.match(savedName('gif'), /^plivora-\d{8}-\d{6}\.gif$/);
});

test('the emulation\'s own warning is kept from the console, any other warning is not', () => {
  const { Module } = starting(live);
  const warned = [], warn = console.warn;
  console.warn = (text) => warned.push(text);
  try {
    Module.printErr('WARNING: using emscripten GL immediate mode emulation.');
    Module.printErr('WARNING: something else');
    Module.printErr('something else');
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(warned, ['WARNING: something else', 'something else']);
});

test('once the page\'s code runs, the words for when it could not be loaded are gone', () => {
  const removed = [];
  codeRan({ getElementById: (id) => id === 'unloaded' ? { remove: () => removed.push(id) } : null });
  assert.deepEqual(removed, ['unloaded']);
  codeRan({ getElementById: () => null });  // a page without them
});
