// A browser of plain objects for the pages' modules under node: elements that keep what is
// written to them and take listeners, a document of them by id, a window, and the keys table
// as the native plivora-tables prints it. Not a test itself: the modules' tests share it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

const tool = process.env.PLIVORA_TABLES;
assert.ok(tool, 'PLIVORA_TABLES names the native plivora-tables');
export const controls = JSON.parse(execFileSync(tool, { encoding: 'utf8' }));
// A module the build writes into the site from the programs' tables (limits.js, say), as the
// pages import it.
export const tableModule = (name) => import('data:text/javascript,' +
  encodeURIComponent(execFileSync(tool, [name], { encoding: 'utf8' })));

// Something events are sent to, as the DOM's targets are: listeners by type, in order.
export class Target {
  constructor() {
    this.listeners = {};
  }
  addEventListener(type, listener) {
    (this.listeners[type] = this.listeners[type] || []).push(listener);
  }
  // `fields` as the event's; preventDefault and stopPropagation are recorded on it.
  send(type, fields = {}) {
    const event = { type, target: this, defaultPrevented: false, stopped: false,
                    preventDefault() { this.defaultPrevented = true; },
                    stopPropagation() { this.stopped = true; }, ...fields };
    for (const listener of this.listeners[type] || []) listener(event);
    return event;
  }
  dispatchEvent(event) {
    for (const listener of this.listeners[event.type] || []) listener(event);
    return true;
  }
}

export class Element extends Target {
  constructor(id, tagName = 'DIV') {
    super();
    Object.assign(this, { id, tagName, textContent: '', disabled: false, hidden: false,
                          attributes: {}, style: {}, width: 0, height: 0, box: { left: 0, top: 0,
                          width: 0, height: 0 }, focused: 0, captured: [], after: () => {} });
  }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  getBoundingClientRect() { return this.box; }
  focus() { this.focused++; }
  setPointerCapture(id) { this.captured.push(id); }
  // A click as the browser's: the element's onclick, if it has one.
  click() { if (this.onclick) this.onclick(); }
}

// A window whose document has the elements `ids` (a button for each id that names one, by
// `buttons`), in full screen while `full.element` is set; `frames` holds the callbacks asked
// for the next animation frame, which `nextFrame()` runs.
export function fakeWindow(ids = [], { buttons = [] } = {}) {
  const els = Object.fromEntries(ids.map((id) => [id, new Element(id,
    buttons.includes(id) ? 'BUTTON' : 'DIV')]));
  const doc = new Target();
  const full = { element: null, exits: 0, asked: 0 };
  Object.defineProperty(doc, 'fullscreenElement', { get: () => full.element });
  Object.assign(doc, {
    getElementById: (id) => els[id] || null,
    createElement: (tag) => new Element('', tag.toUpperCase()),
    exitFullscreen() {
      full.exits++;
      full.element = null;
    },
  });
  const win = new Target();
  const frames = [];
  Object.assign(win, { document: doc, devicePixelRatio: 2, frames,
                       requestAnimationFrame: (f) => frames.push(f) });
  win.nextFrame = () => frames.splice(0).forEach((f) => f(0));
  return { win, doc, els, full };
}

// The keys table's rows for `page`, with or without those named in `names`.
export const rowsWith = (names, keep) => controls.filter((row) => names.includes(row.name) === keep);
