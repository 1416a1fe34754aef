// The replay page's progress bar: the steps played so far of the steps in the script, full
// once the script has ended and the liquid is live, empty while there is none. Read from the
// program each frame, as the words beside it are.
const bar = document.getElementById('progress');

function follow() {
  const program = window.Module;
  if (program && typeof program._replayLoaded === 'function' && window.plivoraFrames > 0) {
    const loaded = program._replayLoaded() === 1;
    const ended = loaded && program._replayEnded() === 1;
    const steps = loaded ? program._replayStepsInScript() : 0;
    const played = ended ? steps : loaded ? program._replayStepsPlayed() : 0;
    const max = Math.max(steps, 1);
    if (Number(bar.max) !== max) bar.max = max;
    if (Number(bar.value) !== played) bar.value = played;
  }
  requestAnimationFrame(follow);
}
requestAnimationFrame(follow);
