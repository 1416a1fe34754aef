// The replay page's progress bar: the steps played so far of the steps in the script, full
// once the script has ended and the liquid is live, empty while there is none. Read from the
// program each frame, as the words beside it are.
import { replayProgram } from './program.js';

const bar = document.getElementById('progress');

function follow() {
  const program = window.Module && replayProgram(window.Module);
  if (program && program.started() && window.plivoraFrames > 0) {
    const now = program.state();
    const steps = now.loaded ? now.stepsInScript : 0;
    const played = now.loaded && now.ended ? steps : now.loaded ? now.stepsPlayed : 0;
    const max = Math.max(steps, 1);
    if (Number(bar.max) !== max) bar.max = max;
    if (Number(bar.value) !== played) bar.value = played;
  }
  requestAnimationFrame(follow);
}
requestAnimationFrame(follow);
