// The page's side of the programs' exports: each function a program exports for its page is
// named once here, and the pages call these wrappers, never `Module._name` by a string of their
// own. A test holds both lists to the exports of the built programs.

// live_page.cpp, the live page's program.
export const liveExports = ['pageSession', 'pageSessionLength', 'pageDigest',
                            'pageRecordingStopped', 'pageSetPaused', 'pagePaused', 'pageRestart',
                            'pageDraw', 'pageBack', 'pageBackRefusal', 'pageSteps'];

// replay_page.cpp, the replay page's program.
export const replayExports = [
  'replayLoad', 'replayStop', 'replayTooLarge', 'replayLargest', 'replayShownName',
  'replayTogglePause', 'replayStepOnce', 'replayRestart', 'replayFaster', 'replaySlower',
  'replaySetLooping', 'replayState', 'replayScript', 'replayScriptSize', 'replayCaptureAdvance',
  'replayDigestNow', 'replaySeek', 'replayTakeOver', 'replaySession', 'replaySessionLength',
  'replaySessionDigest', 'malloc', 'free',
]

// The exports `names` of `Module` as functions by their names, looked up when called (the
// program sets them only once it has started).
export function exportsOf(Module, names) {
  const calls = {};
  for (const name of names) {
    calls[name] = (...args) => {
      const f = Module['_' + name];
      if (typeof f !== 'function') throw new Error('the program exports no ' + name);
      return f(...args);
    };
  }
  return calls;
}

// Addresses come back from the program as signed 32-bit numbers; past 2 GiB of memory they
// are negative unless read as unsigned.
const address = (signed) => signed >>> 0;

export function liveProgram(Module) {
  const call = exportsOf(Module, liveExports);
  const text = (at) => Module.UTF8ToString(at);
  return {
    // The session so far, as the program keeps it, with the digest of its last step.
    session() {
      const at = address(call.pageSession()), length = call.pageSessionLength();
      return { bytes: Module.HEAPU8.slice(at, at + length),
               digest: Module.UTF8ToString(call.pageDigest()).trim() };
    },
    recordingStopped: () => call.pageRecordingStopped() === 1,
    // Paused, the liquid stands still and what is done is still recorded.
    paused: () => call.pagePaused() === 1,
    setPaused: (on) => call.pageSetPaused(on ? 1 : 0),
    // From the block again: a restart line in the session.
    restart: () => call.pageRestart(),
    // One frame drawn now, as after a change of the canvas's size.
    draw: () => call.pageDraw(),
    // `steps` steps back, to the session's start at the most: the steps then in the session,
    // or a refusal in words.
    back(steps) {
      const got = call.pageBack(steps);
      return got >= 0 ? { steps: got } : { refusal: text(call.pageBackRefusal()) };
    },
    // The steps in the session so far.
    steps: () => call.pageSteps(),
  };
}

export function replayProgram(Module) {
  const call = exportsOf(Module, replayExports);
  const text = (at) => Module.UTF8ToString(at);

  // A string in the program's memory for the length of `use`; null when there is no room.
  function withString(string, use) {
    const size = 4 * string.length + 1, at = address(call.malloc(size));
    if (!at) return null;
    try {
      Module.stringToUTF8(string, at, size);
      return use(at);
    } finally {
      call.free(at);
    }
  }
  function fromProgram(f, string) {
    const got = withString(string, (at) => text(f(at)));
    return got === null ? JSON.stringify(string) : got;
  }

  return {
    // Whether the program has set up its exports yet.
    started: () => typeof Module._replayState === 'function',

    // Names as the messages show them: quoted, and nothing in them that acts or reorders text.
    shown: (name) => fromProgram(call.replayShownName, name),
    // The refusal of a script over largest() bytes; `quoted` false for the page's own words.
    tooLarge: (name, quoted = true) =>
      fromProgram((at) => call.replayTooLarge(at, quoted ? 1 : 0), name),
    largest: () => call.replayLargest(),

    // Hands the script's bytes (chunks of `size` bytes in all) to the program, named as a file
    // (shown quoted) unless `quoted` is false. "" when it plays, else the trace tool's message;
    // null when the program has no room for them.
    load(chunks, size, name, quoted = true) {
      const at = address(call.malloc(size + 1));
      if (!at) return null;
      let offset = 0;
      for (const chunk of chunks) {
        Module.HEAPU8.set(chunk, at + offset);
        offset += chunk.length;
      }
      try {
        return withString(name, (label) => text(call.replayLoad(at, size, label, quoted ? 1 : 0)));
      } finally {
        call.free(at);
      }
    },
    stop: () => call.replayStop(),

    togglePause: () => call.replayTogglePause(),
    stepOnce: () => call.replayStepOnce(),
    restart: () => call.replayRestart(),
    faster: () => call.replayFaster(),
    slower: () => call.replaySlower(),

    // The embed's: the script played again and again, or on live after it.
    setLooping: (on) => call.replaySetLooping(on ? 1 : 0),

    // The script as loaded, in the program's memory (a view: copy it before the next load).
    script() {
      const at = address(call.replayScript()), size = call.replayScriptSize();
      return Module.HEAPU8.subarray(at, at + size);
    },
    // The GIF's player, paused: `steps` steps, then the frame drawn if `draw`.
    captureAdvance: (steps, draw) => call.replayCaptureAdvance(steps, draw ? 1 : 0),
    // The digest line of the state now, the script ended or not.
    digestNow: () => text(call.replayDigestNow()).trim(),

    // The state after step `step` of the script, paused or playing as it was: "" once
    // there, else a refusal in words.
    seek: (step) => text(call.replaySeek(step)),
    // The liquid live from the state shown, recorded from there: "" or a refusal in words.
    takeOver: () => text(call.replayTakeOver()),
    // After a take-over, the session as the live page's is: the script up to the step taken
    // over at, then what was done since, with the digest of its last step.
    session() {
      const at = address(call.replaySession()), length = call.replaySessionLength();
      return { bytes: Module.HEAPU8.slice(at, at + length),
               digest: text(call.replaySessionDigest()).trim() };
    },

    // What the page shows, as the program keeps it, in one record: loaded, ended, paused,
    // speed, stepsPlayed, stepsInScript, digest, printedAt, printedSize, printedCut, and
    // failure (why the script stopped, "" while nothing went wrong).
    state: () => JSON.parse(text(call.replayState())),
    // What dump and digest lines printed, as kept, from a state record.
    printed(state) {
      const at = address(state.printedAt);
      return Module.HEAPU8.slice(at, at + state.printedSize);
    },
  };
}
