// The replay page's seeks, shared by the timeline (replay_controls.js), the page's keys
// (replay_page.js) and the GIF panel (gif.js), which holds seeks off while it makes a GIF.
// A seek is asked for at any rate (a drag sends one per pointer move) and made at most once
// an animation frame, to the step asked for last, so that the picture follows the drag
// without a queue of seeks behind it. A seek past the snapshots the program has taken so far
// is under way for some frames (the program plays ahead towards it a slice a frame, and the
// page is answered between): `after` is told once it has landed, and a seek asked for
// meanwhile replaces it.

export const kSecond = 60;  // steps: a second at the live page's pace

// The seeks of `program` (the replay program's calls, program.js); `tell(words)` says a
// refusal; `after(step, state)` is told where each seek landed; `nextFrame(f)` calls f at the
// next animation frame.
export function seeks({ program, tell, after, nextFrame }) {
  const held = new Map();  // why no seek is made now, by who holds them off
  let wanted = null;   // the step asked for since the last frame
  let made = 0;        // the seeks made so far: only the last one's landing is told

  const refusal = () => (held.size ? [...held.values()][0] : '');
  // The session's state, while there is one to seek in.
  const loaded = () => {
    if (!program.started()) return null;
    const state = program.state();
    return state.loaded ? state : null;
  };

  function seekNow() {
    const step = wanted;
    wanted = null;
    if (step === null || refusal() || !loaded()) return;
    const refused = program.seek(step), mine = ++made, { loads } = program.state();
    if (refused) return tell(refused);
    // Told once it has landed, unless replaced, or dropped with the session (a load, a
    // restart), or played on from already (a landing while playing is soon left behind).
    const told = () => {
      if (mine !== made) return;
      const state = program.state();
      if (state.seeking === step) return nextFrame(told);
      if (state.seeking === null && state.loads === loads && state.stepsPlayed === step) {
        after(step, state);
      }
    };
    told();
  }

  // The step `step` (clamped to the session) at the next animation frame; a later ask before
  // then replaces it. Refused at once, in words, while seeks are held.
  function seekTo(step) {
    if (refusal()) return tell(refusal());
    const state = loaded();
    if (!state) return;
    const target = Math.max(0, Math.min(state.stepsInScript, Math.round(step)));
    if (wanted === null) nextFrame(seekNow);
    wanted = target;
  }

  return {
    // Seeks are refused in `reason`'s words until `holder` lets them go with a reason of null.
    hold(holder, reason) {
      if (reason) {
        held.set(holder, reason);
        wanted = null;
      } else {
        held.delete(holder);
      }
    },
    // A seek asked for and not yet made is made now: a key that acts on the step shown ('.', a
    // take-over) acts after the seeks before it.
    flush() {
      if (wanted !== null) seekNow();
    },
    seekTo,
    // The step a seek by `by` steps starts from: the one asked for and not yet made, else the
    // one shown (the end, once the session is live).
    seekBy(by) {
      const state = loaded();
      if (!state) return;
      const from = wanted !== null ? wanted : state.seeking !== null ? state.seeking
                 : state.ended ? state.stepsInScript : state.stepsPlayed;
      seekTo(from + by);
    },
  };
}
