// The replay page's progress bar: the steps played so far of the steps in the script, full
// once the script has ended and the liquid is live, empty while there is none. Read from the
// program each frame, as the words beside it are.
import { replayProgram } from './program.js';

const bar = document.getElementById('progress');

function follow() {
  const program = window.Module && replayProgram(window.Module);
  if (program && program.started() && window.plivoraFrames > 0) {
    const now = program.state();
    // A script of no steps has a bar of one, full once it has ended as any other's is.
    const max = Math.max(now.loaded ? now.stepsInScript : 0, 1);
    const played = !now.loaded ? 0 : now.ended ? max : now.stepsPlayed;
    if (Number(bar.max) !== max) bar.max = max;
    if (Number(bar.value) !== played) bar.value = played;
  }
  requestAnimationFrame(follow);
}
requestAnimationFrame(follow);
