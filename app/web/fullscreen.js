// Full screen for both pages: the stage (the basin and its canvas) alone on the screen, with a
// button on it to leave, since a phone has neither f nor Esc. The page's own button asks for it
// and, in full screen, says "Leave full screen".
const fullElement = () => document.fullscreenElement || document.webkitFullscreenElement;

export function isFull() {
  return !!fullElement();
}

// In or out, as it is not now; `refused` says so when the browser does not allow it.
export function toggleFullScreen(stage, refused) {
  if (isFull()) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    return;
  }
  const ask = stage.requestFullscreen || stage.webkitRequestFullscreen;
  if (!ask) return refused();
  const asked = ask.call(stage);
  if (asked && asked.catch) asked.catch(refused);
}

// The page's button and the one on the stage; `allowed` tells whether the page may go full
// screen now. The words follow the state however it changed (f, Esc, the browser's own).
export function offerFullScreen({ stage, enter, leave, allowed, refused }) {
  enter.onclick = () => allowed() && toggleFullScreen(stage, refused);
  leave.onclick = () => isFull() && toggleFullScreen(stage, refused);
  const follow = () => {
    const words = isFull() ? 'Leave full screen' : 'Full screen';
    if (enter.textContent !== words) enter.textContent = words;
  };
  document.addEventListener('fullscreenchange', follow);
  document.addEventListener('webkitfullscreenchange', follow);
  follow();
}
