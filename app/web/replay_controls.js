// The replay page's timeline: the bar of the steps played so far of the steps in the script,
// full once the script has ended and the liquid is live, empty while there is none; drawn from
// the state the page reads each frame, as the words beside it are. It is a slider too: a press
// on it, or a drag along it, seeks to the step under the pointer, and with it focused the
// arrows move a second (60 steps), Home and End go to the ends (timeline.js makes the seeks).
// Under it a strip shows how far the program has indexed the session, as a video's buffered
// range: a seek there lands at once, one past it is under way a while (the bar shows where to).
import { kSecond } from './timeline.js';

// What the bar and the slider say of a state of the program's (null before it has one).
export function timelineShown(now) {
  // A script of no steps has a bar of one, full once it has ended as any other's is.
  // Taken over, the session's steps are the visitor's past the step taken over at (which
  // the program then gives as stepsInScript): the bar is full.
  const max = Math.max(now.loaded ? now.stepsInScript : 0, 1);
  const seeking = now.loaded && now.seeking !== null && now.seeking !== undefined;
  const played = !now.loaded ? 0 : seeking ? now.seeking
               : now.ended || now.takenOver ? max : now.stepsPlayed;
  const indexed = now.loaded && !now.takenOver ? (100 * Math.min(now.indexed / max, 1)) + '%'
                                               : '0%';
  const words = !now.loaded ? 'no session'
              : now.takenOver ? 'taken over at step ' + now.stepsInScript
              : seeking ? 'seeking to step ' + now.seeking + ' of ' + now.stepsInScript
              : now.ended ? 'the end, step ' + now.stepsInScript
              : 'step ' + now.stepsPlayed + ' of ' + now.stepsInScript;
  return { max, played, indexed, words, valueMax: now.loaded ? now.stepsInScript : 0,
           valueNow: !now.loaded ? 0 : seeking ? now.seeking
                   : now.ended || now.takenOver ? now.stepsInScript : now.stepsPlayed };
}

// `bar`: the progress element; `timeline`: the slider around it; `indexed`: the strip under it;
// `seeks`: timeline.js's.
export function timelineBar({ win, bar, timeline, indexed, seeks }) {
  let shown = null;  // what the slider says, as last written
  let indexedShown = null;  // the strip's width, as last written
  let state = null;  // the program's, as the page last handed it over

  // The step under the pointer: the bar's left edge is step 0, its right edge the last step.
  function stepAt(event) {
    const box = bar.getBoundingClientRect();
    if (!state || !state.loaded || box.width <= 0) return null;
    const share = Math.max(0, Math.min(1, (event.clientX - box.left) / box.width));
    return Math.round(share * state.stepsInScript);
  }

  let dragging = null;  // the pointer that holds the timeline
  timeline.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const step = stepAt(event);
    if (step === null) return;
    event.preventDefault();
    timeline.focus();
    dragging = event.pointerId;
    try {
      timeline.setPointerCapture(event.pointerId);
    } catch {
      // a pointer gone already: the press alone seeks
    }
    seeks.seekTo(step);
  });
  // The drag goes on while the button is held, whether or not the capture held (Chromium has
  // been seen to let it go at the first move): the page's moves are followed, off the bar too.
  win.addEventListener('pointermove', (event) => {
    if (event.pointerId !== dragging) return;
    if (!(event.buttons & 1)) {
      dragging = null;
      return;
    }
    const step = stepAt(event);
    if (step !== null) seeks.seekTo(step);
  });
  for (const ends of ['pointerup', 'pointercancel']) {
    win.addEventListener(ends, (event) => {
      if (event.pointerId === dragging) dragging = null;
    });
  }

  const keys = {
    ArrowLeft: () => seeks.seekBy(-kSecond),
    ArrowDown: () => seeks.seekBy(-kSecond),
    ArrowRight: () => seeks.seekBy(kSecond),
    ArrowUp: () => seeks.seekBy(kSecond),
    PageDown: () => seeks.seekBy(-10 * kSecond),
    PageUp: () => seeks.seekBy(10 * kSecond),
    Home: () => seeks.seekTo(0),
    End: () => seeks.seekTo(Infinity),
  };
  timeline.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const act = keys[event.key];
    if (!act) return;
    event.preventDefault();
    event.stopPropagation();  // the page's own keys are not asked again
    act();
  });

  return {
    // Each frame once the program has drawn, its state.
    frame(now) {
      state = now;
      const { max, played, indexed: width, words, valueMax, valueNow } = timelineShown(now);
      if (Number(bar.max) !== max) bar.max = max;
      if (Number(bar.value) !== played) bar.value = played;
      if (indexedShown !== width) indexed.style.width = indexedShown = width;
      if (shown !== words) {
        shown = words;
        timeline.setAttribute('aria-valuemax', String(valueMax));
        timeline.setAttribute('aria-valuenow', String(valueNow));
        timeline.setAttribute('aria-valuetext', words);
      }
    },
  };
}
