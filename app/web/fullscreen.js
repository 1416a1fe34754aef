// Full screen for both pages: the stage (the basin and its canvas) alone on the screen, with a
// button on it to leave, since a phone has neither f nor Esc. The page's own button asks for it
// and, in full screen, says "Leave full screen".
const fullElement = (doc) => doc.fullscreenElement || doc.webkitFullscreenElement;

export function isFull(doc) {
  return !!fullElement(doc);
}

// In or out, as it is not now; `refused` says so when the browser does not allow it.
export function toggleFullScreen(doc, stage, refused) {
  if (isFull(doc)) {
    (doc.exitFullscreen || doc.webkitExitFullscreen).call(doc);
    return;
  }
  const ask = stage.requestFullscreen || stage.webkitRequestFullscreen;
  if (!ask) return refused();
  const asked = ask.call(stage);
  if (asked && asked.catch) asked.catch(refused);
}

// The page's button and the one on the stage; `allowed` tells whether the page may go full
// screen now. The words follow the state however it changed (f, Esc, the browser's own).
export function offerFullScreen({ doc, stage, enter, leave, allowed, refused }) {
  enter.onclick = () => allowed() && toggleFullScreen(doc, stage, refused);
  leave.onclick = () => isFull(doc) && toggleFullScreen(doc, stage, refused);
  const follow = () => {
    const words = isFull(doc) ? 'Leave full screen' : 'Full screen';
    if (enter.textContent !== words) enter.textContent = words;
  };
  doc.addEventListener('fullscreenchange', follow);
  doc.addEventListener('webkitfullscreenchange', follow);
  follow();
}
