// The page's side of the programs' exports (app/web/program.js) under node: the names it
// declares are the ones the built programs export, and its wrappers hand bytes and strings
// over as the programs expect them.
// usage: PLIVORA_SITE=build/web/site node --test tests/web/modules/program_test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { exportsOf, liveExports, liveProgram, replayExports, replayProgram }
  from '../../../app/web/program.js';

// What a program's script sets up as Module._name: its exports as the page reaches them (the
// .wasm's own names are minified).
function exported(script) {
  const site = process.env.PLIVORA_SITE;
  assert.ok(site, 'PLIVORA_SITE names the browser build\'s site');
  const code = readFileSync(join(site, script), 'utf8');
  return [...code.matchAll(/Module\["_(\w+)"\]\s*=/g)].map((match) => match[1]);
}

test('each name declared is exported by its program, and each page export is declared', () => {
  for (const [program, declared, prefix] of [['plivora.js', liveExports, 'page'],
                                             ['replay.js', replayExports, 'replay']]) {
    const names = exported(program);
    for (const name of declared) assert.ok(names.includes(name), `${program} exports ${name}`);
    for (const name of names.filter((n) => n.startsWith(prefix)))
      assert.ok(declared.includes(name), `${program}'s ${name} is declared in program.js`);
  }
});

test('a name the program lacks is said by name', () => {
  const calls = exportsOf({}, ['replayLoad']);
  assert.throws(() => calls.replayLoad(), /the program exports no replayLoad/);
});

// A program of plain objects: its memory, a bump allocator, and what it was handed.
function fakeProgram(exports, room = 1 << 16) {
  const Module = { HEAPU8: new Uint8Array(room), next: 8, freed: [] };
  Module._malloc = (size) => {
    if (Module.next + size > room) return 0;
    const at = Module.next;
    Module.next += size;
    return at;
  };
  Module._free = (at) => Module.freed.push(at);
  Module.stringToUTF8 = (string, at) => {
    const bytes = new TextEncoder().encode(string);
    Module.HEAPU8.set(bytes, at);
    Module.HEAPU8[at + bytes.length] = 0;
  };
  Module.string = (at) => {
    let end = at;
    while (Module.HEAPU8[end]) end++;
    return new TextDecoder().decode(Module.HEAPU8.subarray(at, end));
  };
  Module.UTF8ToString = (at) => typeof at === 'string' ? at : Module.string(at);
  for (const [name, f] of Object.entries(exports)) Module['_' + name] = f(Module);
  return Module;
}

test('a script is handed over whole, named, and its memory given back', () => {
  let handed = null;
  const Module = fakeProgram({
    replayLoad: (M) => (at, size, label, quoted) => {
      handed = { bytes: M.HEAPU8.slice(at, at + size), name: M.string(label), quoted };
      return '';
    },
  });
  const program = replayProgram(Module);
  const chunks = [new TextEncoder().encode('step 1\n'), new TextEncoder().encode('digest\n')];
  assert.equal(program.load(chunks, 14, 'the link', false), '');
  assert.equal(new TextDecoder().decode(handed.bytes), 'step 1\ndigest\n');
  assert.deepEqual([handed.name, handed.quoted], ['the link', 0]);
  assert.equal(Module.freed.length, 2, 'the script and its name freed');
  program.load(chunks, 14, 'a.trace');
  assert.equal(handed.quoted, 1, 'a file\'s name is shown quoted');
});

test('without room for a name or a script, the page is told, and names are quoted its way', () => {
  const Module = fakeProgram({ replayShownName: () => () => 'never', replayLoad: () => () => '' },
                             16);
  const program = replayProgram(Module);
  assert.equal(program.shown('a "long" name.trace'), '"a \\"long\\" name.trace"');
  assert.equal(program.load([new Uint8Array(64)], 64, 'x'), null);
});

test('the state is one record, as the program writes it, and what was printed read from it', () => {
  const record = { loaded: true, ended: false, paused: true, speed: 4, stepsPlayed: 12,
                   stepsInScript: 1e12, digest: '', printedAt: 200, printedSize: 5,
                   printedCut: false, failure: 'plivora-trace: "a\u001b.trace":3: unknown' };
  const Module = fakeProgram({
    replayState: (M) => () => {
      M.stringToUTF8(JSON.stringify(record), 1000);
      return 1000;
    },
  });
  Module.HEAPU8.set(new TextEncoder().encode('dump\n'), 200);
  const program = replayProgram(Module);
  const state = program.state();
  assert.deepEqual(state, record);
  assert.equal(new TextDecoder().decode(program.printed(state)), 'dump\n');
});

test('the live session is read as unsigned addresses, with its digest', () => {
  const Module = fakeProgram({
    pageSession: (M) => () => { M.HEAPU8.set(new TextEncoder().encode('digest\n'), 100); return 100; },
    pageSessionLength: () => () => 7,
    pageDigest: () => () => 'digest 0x0123456789abcdef\n',
    pageRecordingStopped: () => () => 0,
  });
  const session = liveProgram(Module).session();
  assert.equal(new TextDecoder().decode(session.bytes), 'digest\n');
  assert.equal(session.digest, 'digest 0x0123456789abcdef');
  assert.equal(liveProgram(Module).recordingStopped(), false);
});

// A program grown past 2 GiB, as a long session's can: its memory lies above 2 GiB, and what
// its exports give back (addresses of bytes, of its words) comes back as signed numbers, as
// from the WebAssembly. Reading a negative address as a typed array's index would take bytes
// from its end; here it fails by name.
function programPast2GiB(exports) {
  const base = 2 ** 31 + 4096, bytes = new Uint8Array(1 << 16);
  const local = (at) => {
    assert.ok(Number.isInteger(at) && at >= base && at <= base + bytes.length,
              `address ${at} read as the program's (from ${base})`);
    return at - base;
  };
  const Module = {
    HEAPU8: {
      slice: (from, to) => bytes.slice(local(from), local(to)),
      subarray: (from, to) => bytes.subarray(local(from), local(to)),
      set: (data, at) => bytes.set(data, local(at)),
    },
    next: base + 8,
    freed: [],
  };
  Module._malloc = (size) => {
    const at = Module.next;
    Module.next += size;
    return at | 0;
  };
  Module._free = (at) => Module.freed.push(at >>> 0);
  Module.stringToUTF8 = (string, at) => {
    const encoded = new TextEncoder().encode(string);
    bytes.set(encoded, local(at >>> 0));
    bytes[local(at >>> 0) + encoded.length] = 0;
  };
  // emscripten's own reading, which takes its pointers unsigned.
  Module.UTF8ToString = (at) => {
    assert.equal(typeof at, 'number', 'the program\'s words are read from its memory');
    const from = local(at >>> 0);
    return new TextDecoder().decode(bytes.subarray(from, bytes.indexOf(0, from)));
  };
  // Words or bytes of the program's own, at a signed address.
  Module.put = (data) => {
    const at = Module._malloc(data.length + 1);
    if (typeof data === 'string') Module.stringToUTF8(data, at);
    else bytes.set(data, local(at >>> 0));
    return at;
  };
  for (const [name, f] of Object.entries(exports)) Module['_' + name] = f(Module);
  return Module;
}

test('past 2 GiB, the program\'s bytes and words are read where they are, as text', () => {
  const script = new TextEncoder().encode('step 1\ndigest\n');
  let scriptAt = 0, handed = null;
  const Module = programPast2GiB({
    replayShownName: (M) => (at) => M.put(JSON.stringify(M.UTF8ToString(at))),
    replayTooLarge: (M) => (at, quoted) => M.put('plivora-trace: ' + M.UTF8ToString(at) +
                                               (quoted ? ' (quoted)' : '') + ' is too large'),
    replayLoad: (M) => (at, size, label) => {
      handed = M.HEAPU8.slice(at, at + size);
      scriptAt = M.put(handed);
      return M.put(M.UTF8ToString(label) + ': refused');
    },
    replayScript: () => () => scriptAt,
    replayScriptSize: () => () => script.length,
    replayDigestNow: (M) => () => M.put('digest 0x00000000000000ff\n'),
    replayState: (M) => () => M.put(JSON.stringify({ printedAt: M.put('dump\n') >>> 0,
                                                     printedSize: 5 })),
    pageSession: (M) => () => M.put('step 3\ndigest\n'),
    pageSessionLength: () => () => 14,
    pageDigest: (M) => () => M.put('digest 0x0123456789abcdef\n'),
  });
  const program = replayProgram(Module);
  assert.equal(program.shown('a.trace'), '"a.trace"');
  assert.equal(program.tooLarge('the link', false), 'plivora-trace: the link is too large');
  assert.equal(program.load([script], script.length, 'b.trace'), 'b.trace: refused');
  assert.deepEqual(handed, script, 'the script handed over whole');
  assert.deepEqual(program.script(), script, 'the script as loaded read back');
  assert.equal(program.digestNow(), 'digest 0x00000000000000ff');
  assert.equal(new TextDecoder().decode(program.printed(program.state())), 'dump\n');
  const session = liveProgram(Module).session();
  assert.equal(new TextDecoder().decode(session.bytes), 'step 3\ndigest\n');
  assert.equal(session.digest, 'digest 0x0123456789abcdef');
});
