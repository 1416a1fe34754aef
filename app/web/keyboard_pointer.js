// The liquid stirred from the keyboard, on both pages: while the canvas has the focus, the
// arrow keys move a pointer over it (Shift for longer steps) and z and x hold the left and the
// right button for as long as they are down. The pointer reaches the program as the mouse
// does, as mouse events on the canvas at its place, so that GLUT calls the same motion and
// button callbacks and the session records it as it records the mouse, to the bit. A marker
// over the canvas, outside the program's drawing, shows where it is while the keys are used.
// Its keys are the keys table's (app/controls.hpp, as controls_table.js has it): the rows
// named here, which the pages leave to this module.
export const stirring = ['movePointer', 'further', 'pull', 'push'];
const kStep = 4;       // CSS pixels an arrow moves the pointer
const kLongStep = 24;  // with the key that goes further (Shift)
const kMoves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// The canvas's label, which is what a screen reader says of it: what it is and its keys, as
// the keys table's stirring `rows` name them.
export function pointerWords(rows) {
  const shown = Object.fromEntries(rows.map((row) => [row.name, row.shown]));
  return `The liquid: ${shown.movePointer} move the pointer, ${shown.further} further; ` +
         `hold ${shown.pull} to pull, ${shown.push} to push`;
}

// `rows`: the keys table's stirring rows; `page`: the page's name in the table.
export function keyboardPointer(win, canvas, rows, page) {
  // The keys of each stirring row; a row the page lacks is a fault of the table, said at once.
  const keysOf = (name) => {
    const row = rows.find((r) => r.name === name && page in r.does);
    if (!row) throw new Error(`keyboard_pointer.js: the keys table gives the ${page} no "${name}"`);
    return row.keys;
  };
  const buttons = {};  // GLUT's left (pull) and right (push), by key
  for (const key of keysOf('pull')) buttons[key.toLowerCase()] = 0;
  for (const key of keysOf('push')) buttons[key.toLowerCase()] = 2;
  const further = keysOf('further'), movers = new Set(keysOf('movePointer'));

  const marker = win.document.createElement('div');
  marker.className = 'keyboard-pointer';
  marker.hidden = true;
  canvas.after(marker);
  let at = null;  // in CSS pixels from the canvas's top-left corner; its centre at first
  const held = new Set();

  // Whole CSS pixels inside the canvas as it is now (full screen changes its size).
  function inside(x, y) {
    const box = canvas.getBoundingClientRect();
    const fit = (v, size) => Math.min(Math.max(Math.round(v), 0),
                                      Math.max(Math.floor(size) - 1, 0));
    return [fit(x, box.width), fit(y, box.height)];
  }
  function show() {
    at = at ? inside(at[0], at[1]) : inside(canvas.clientWidth / 2, canvas.clientHeight / 2);
    marker.style.transform = 'translate(' + at[0] + 'px, ' + at[1] + 'px)';
    marker.hidden = false;
  }
  function mask() {
    let bits = 0;
    for (const button of held) bits |= button === 0 ? 1 : 2;
    return bits;
  }
  // At the first whole client pixel inside the pointer's CSS pixel: some engines keep only
  // whole pixels of an event's place, and the canvas may lie between two.
  function fire(type, button, x, y) {
    const box = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new MouseEvent(type, {
      bubbles: true, cancelable: true, view: win, button, buttons: mask(),
      clientX: Math.ceil(box.left + x), clientY: Math.ceil(box.top + y) }));
  }

  function press(button) {
    if (held.has(button)) return;
    const first = held.size === 0;
    held.add(button);
    if (!first) return fire('mousedown', button, at[0], at[1]);
    // A press acts where the last drag left the program's pointer, and a move reaches the
    // program only when it changes the place: pressed a pixel aside, then moved here at once,
    // before any step, the force starts under the marker.
    fire('mousedown', button, at[0] > 0 ? at[0] - 1 : at[0] + 1, at[1]);
    fire('mousemove', 0, at[0], at[1]);
  }
  function release(button) {
    if (!held.delete(button)) return;
    fire('mouseup', button, at[0], at[1]);
  }

  canvas.addEventListener('keydown', (event) => {
    // Keys held with Ctrl, Alt or Meta are the browser's.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const key = event.key || '';
    const move = movers.has(key) ? kMoves[key] : undefined, button = buttons[key.toLowerCase()];
    if (!move && button === undefined) return;
    event.preventDefault();  // an arrow on the canvas must not scroll the page
    show();
    if (button !== undefined) {
      if (!event.repeat) press(button);
      return;
    }
    const step = further.some((name) => event.getModifierState(name)) ? kLongStep : kStep;
    const was = at;
    at = inside(at[0] + move[0] * step, at[1] + move[1] * step);
    show();
    if (held.size && (at[0] !== was[0] || at[1] !== was[1])) fire('mousemove', 0, at[0], at[1]);
  });
  canvas.addEventListener('keyup', (event) => {
    const button = buttons[(event.key || '').toLowerCase()];
    if (button !== undefined) release(button);
  });
  // The focus gone, nothing stays held: no key's release would reach the canvas.
  canvas.addEventListener('blur', () => {
    for (const button of [...held]) release(button);
    marker.hidden = true;
  });
  canvas.addEventListener('focus', () => {
    if (canvas.matches(':focus-visible')) show();
  });
  // The mouse in use: its own cursor shows where it is, and the keys go on from there.
  win.addEventListener('mousemove', (event) => {
    if (!event.isTrusted) return;
    const box = canvas.getBoundingClientRect();
    at = inside(event.clientX - box.left, event.clientY - box.top);
    marker.hidden = true;
  }, true);
}
