#!/usr/bin/env python3
"""Both pages as a visitor meets them, in one browser session of one engine:
  - each says what it is (a heading and a sentence) and fits the screen at 1280 x 800, 390 x 844
    and 844 x 390: the canvas, in its basin's frame, and every control inside the viewport,
    nothing to scroll;
  - the live page's controls, by key: space pauses (the liquid stands still while what is done
    is still recorded) and resumes; r restarts from the block with a restart line in the
    session; a pull on the canvas takes the focus from a control, so that space then pauses
    rather than pressing it; f shows the basin on the whole screen with the canvas backed by
    the screen's pixels, a pull there is recorded with that window's size, and f again goes
    back; i saves a PNG of the canvas, of the canvas's size, named as Save names the session;
    the link Share then makes replays all of it to the digest the page shows;
  - after Share the page says what the digest is for, and the link is copied or, where the
    clipboard is not allowed, selected with "copy this link", and nothing moves;
  - the replay page's progress bar holds the step shown beside it, and is full at the end,
    a script of no steps too; empty with no script; what the script printed is offered once
    there is something;
  - Tab shows where the focus is, and what the pages say goes to a live region;
  - without WebGL, without WebAssembly SIMD, with the program file missing, and once the
    program has aborted, no canvas box is left and one sentence stands where it was; the live
    page's program aborted before its first frame is said not to have started;
  - axe-core finds no violation on either page in any of these states; every control is at
    least 44 x 44 CSS pixels.
In full screen, asked for with either page's button at each size, a button on the stage leaves
it (a finger's tap in Chromium, a click in the others). Beside the basin the words start at its top;
no control's label wraps; upright on a phone's width the canvas takes the width but for its
walls.
In Chromium also a touch screen: the words say what a finger does, and the replay page offers
no drop zone and no key list; and a phone's screen at 3 device pixels a pixel, where both pages
fit as before and full screen is left with a finger.
MiniBrowser's window is never narrower than its toolbar: in WebKit the phone's 390 pixels are a
frame of that size on a page of the test's own. With a directory for screenshots, both pages at
the three sizes are saved there.

usage: visitor_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY [SCREENSHOTS]"""
import base64
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.browser import (Chromium, Firefox, Site, engine_from_arguments,  # noqa: E402
                         open_browser)
from kit.pages import click, drag, gif_fields, type_key  # noqa: E402
from PIL import Image  # noqa: E402
from kit.xsession import Checks, parse_ppm, run_checks, wait_for  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

check = Checks()
SIZES = ((1280, 800), (390, 844), (844, 390))
PARTICLE = (77, 77, 204)  # glColor3f(0.3, 0.3, 0.8)
SNAPSHOT = re.compile(r"^plivora-\d{8}-\d{6}(-\d+)?\.png$")
AXE = os.path.join(here, "node_modules", "axe-core", "axe.min.js")


# What the engines do differently: the viewport's size, a key pressed, a button clicked, and a
# picture of the whole viewport.
def resize(session, width, height):
    def viewport():
        return session.script("return [innerWidth, innerHeight]")

    if isinstance(session, Firefox):
        session._ask("viewport", width=width, height=height)
    else:
        readings = [None]

        def steady():  # the viewport and the window read the same twice in a row
            readings.append((viewport(), session.driver.get_window_size()))
            return readings[-1] == readings[-2]

        for _ in range(3):  # the window's frame, if any, is measured and added
            inner = viewport()
            if inner == [width, height]:
                break
            outer = session.driver.get_window_size()
            session.driver.set_window_size(outer["width"] + width - inner[0],
                                           outer["height"] + height - inner[1])
            # The viewport follows the window in the browser's own time, perhaps a side at a
            # time: measured again before it has settled, the frame is added twice (WebKit,
            # seen asking for a negative height under load).
            wait_for("the viewport to follow the window", lambda: viewport() != inner, 30)
            readings[:] = [None]
            wait_for("the window to settle", steady, 30, interval=0.25)
    wait_for(f"a {width} x {height} viewport", lambda: viewport() == [width, height], 30)
    wait_for("the layout after the resize", lambda: session.script(
        "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame("
        "() => done(true))))") if isinstance(session, Firefox) else True, 30)


def view_png(session):
    if isinstance(session, Firefox):
        return base64.b64decode(session._ask("view"))
    return session.driver.get_screenshot_as_png()


def awaited(session, body):
    """The value of an async function body run in the page."""
    if isinstance(session, Firefox):
        return session.script(f"return (async () => {{ {body} }})();")
    return session.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"(async () => {{ {body} }})().then(done, e => done({{thrown: String(e)}}));")


def text(session, element_id):
    return session.script("const e = document.getElementById(arguments[0]);"
                          "return e ? e.textContent.replace(/\\s+/g, ' ').trim() : null;",
                          element_id)


# What a visitor sees: the boxes of everything shown, measured in one go.
LAYOUT = """
const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
const box = e => { const r = e.getBoundingClientRect();
                   return {id: e.id || e.tagName, left: r.left, top: r.top, right: r.right,
                           bottom: r.bottom, width: r.width, height: r.height}; };
const canvas = document.getElementById('canvas'), basin = document.getElementById('basin');
const controls = [...document.querySelectorAll('button, a[href], input, progress')].filter(shown);
const frame = basin && shown(basin) ? getComputedStyle(basin) : null;
return {
  viewport: [innerWidth, innerHeight],
  scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
  heading: [...document.querySelectorAll('h1')].filter(shown).map(h => h.textContent.trim()),
  canvas: shown(canvas) ? box(canvas) : null,
  frame: frame && [parseFloat(frame.borderLeftWidth), parseFloat(frame.borderRightWidth),
                   parseFloat(frame.borderBottomWidth), frame.borderLeftColor,
                   getComputedStyle(document.body).backgroundColor],
  controls: controls.map(box),
  basin: basin && shown(basin) ? box(basin) : null,
  words: [...document.querySelectorAll('header, #about, #panel')].filter(shown).map(box),
  // A label wraps when its words' boxes stand on more than one line.
  wrapped: [...document.querySelectorAll('button, label, summary, #speed, #status')]
    .filter(shown).filter(e => { const range = document.createRange();
                                 range.selectNodeContents(e);
                                 const tops = [...range.getClientRects()].filter(r => r.width > 0)
                                   .map(r => Math.round(r.top));
                                 return new Set(tops).size > 1; })
    .map(e => e.id || e.textContent.trim()),
  hiddenShown: [...document.querySelectorAll('[hidden]')].filter(shown).map(e => e.id || e.tagName),
  sentences: [...document.querySelectorAll('#unsupported, #failed')].filter(shown)
               .map(e => Object.assign(box(e), {text: e.textContent.trim()})),
};
"""


# The room the messages take, and where it is.
SAID = """const r = document.getElementById('said').getBoundingClientRect();
return [r.top, r.height];"""


def check_focus_and_words(session, label, spoken):
    """Tab reaches a control and its focus is drawn; the messages are announced."""
    type_key(session, Keys.TAB if not isinstance(session, Firefox) else "Tab")
    check.until(lambda ring: f"{label}: Tab focuses {ring[0]}, drawn with a {ring[3]} px "
                             f"{ring[2]} outline" if ring else f"{label}: Tab focuses a control",
                lambda: session.script(
                    "const e = document.activeElement;"
                    "if (!e || e === document.body) return null;"
                    "const s = getComputedStyle(e);"
                    "return [e.id || e.tagName, e.matches(':focus-visible'), s.outlineStyle,"
                    " parseFloat(s.outlineWidth)];"),
                holds=lambda ring: bool(ring) and ring[1] and ring[2] != "none" and ring[3] >= 2)
    session.script("document.activeElement.blur()")
    check.until(lambda unheard: f"{label}: what the page says is announced: {unheard} are not",
                lambda: session.script(
                    "return arguments[0].filter(id => !document.getElementById(id).closest("
                    "'[role=status], [role=alert], [aria-live]'));", spoken),
                holds=lambda unheard: unheard == [])


def inside(box, viewport):
    return (box["left"] >= -0.5 and box["top"] >= -0.5 and box["right"] <= viewport[0] + 0.5
            and box["bottom"] <= viewport[1] + 0.5)


def audit(session, label):
    """axe-core's every rule on the page as it is now: no violation."""
    if not session.script("return !!window.axe"):
        with open(AXE, encoding="utf-8") as source:
            session.script(source.read() + "\n;return true;")
    found = awaited(session, "const r = await axe.run(document, {resultTypes: ['violations']});"
                             "return r.violations.map(v => v.id + ' (' + v.nodes.map("
                             "n => n.target.join(' ')).join(', ') + ')');")
    check(found == [], f"{label}: axe-core finds no violation: {found}")


def layout_of(session):
    return session.script(LAYOUT)


def check_layout(session, cases):
    """Each (holds, message) of the layout: a page lays itself out in its own time after a
    resize, a load or a failure, so the layout is read again until the case holds."""
    for holds, message in cases:
        check.until(message, lambda: layout_of(session), holds=holds)


def beside(layout):
    """The words' column beside the basin, as on a desktop: its top is the basin's."""
    basin, words = layout["basin"], layout["words"]
    if basin is None or not words:
        return True
    column = [w for w in words if w["left"] >= basin["right"] - 0.5]
    return not column or abs(min(w["top"] for w in column) - basin["top"]) <= 1


def phone_wide(layout):
    """Upright on a phone's width, the basin spans the screen and the canvas all of it but the
    walls (4 pixels each, the least a wall is)."""
    width, height = layout["viewport"]
    canvas, basin = layout["canvas"], layout["basin"]
    if width > 520 or height <= width:
        return True
    return (canvas is not None and basin is not None and basin["left"] >= -0.5
            and basin["right"] <= width + 0.5 and canvas["width"] >= width - 8 - 0.5)


def check_fits(session, label, heading, touch=False):
    def square_inside(layout):
        canvas = layout["canvas"]
        return (canvas is not None and inside(canvas, layout["viewport"])
                and canvas["width"] >= 300 and abs(canvas["width"] - canvas["height"]) < 0.5)

    def walled(layout):
        frame = layout["frame"]
        return frame is not None and min(frame[:3]) >= 4 and frame[3] != frame[4]

    def outside(layout):
        return [c["id"] for c in layout["controls"] if not inside(c, layout["viewport"])]

    def small(layout):
        found = [(c["id"], round(c["width"]), round(c["height"])) for c in layout["controls"]
                 if c["id"] not in ("progress", "link", "printed") and not c["id"] == "A"
                 and (c["width"] < 44 or c["height"] < 44)]
        if touch:  # on a touch screen every target a finger may press, links included
            found += [(c["id"], round(c["width"]), round(c["height"])) for c in layout["controls"]
                      if (c["id"] == "A" or c["id"] == "printed")
                      and (c["width"] < 44 or c["height"] < 44)]
        return found

    check_layout(session, (
        (lambda layout: layout["heading"] == [heading],
         lambda layout: f"{label}: the heading {layout['heading']}"),
        (lambda layout: layout["scroll"] == layout["viewport"],
         lambda layout: f"{label}: nothing to scroll: {layout['scroll']}"),
        (lambda layout: layout["hiddenShown"] == [],
         lambda layout: f"{label}: nothing hidden is shown: {layout['hiddenShown']}"),
        (square_inside,
         lambda layout: f"{label}: the canvas square and inside the viewport: {layout['canvas']}"),
        (walled,
         lambda layout: f"{label}: a basin's walls and floor around the canvas: {layout['frame']}"),
        (lambda layout: outside(layout) == [],
         lambda layout: f"{label}: every control inside the viewport: {outside(layout)} outside"),
        (lambda layout: small(layout) == [],
         lambda layout: f"{label}: every control at least 44 x 44: {small(layout)}"),
        (lambda layout: layout["wrapped"] == [],
         lambda layout: f"{label}: no control's label wraps: {layout['wrapped']}"),
        (beside,
         lambda layout: f"{label}: beside the basin the words start at its top: the basin "
                        f"{layout['basin'] and round(layout['basin']['top'])}, the words "
                        f"{[round(w['top']) for w in layout['words']]}"),
        (phone_wide,
         lambda layout: f"{label}: upright on a phone the canvas takes the screen's width: "
                        f"{layout['canvas'] and layout['canvas']['width']} of "
                        f"{layout['viewport'][0]}, the basin {layout['basin']}"),
    ))


def session_lines(session):
    text = session.script("const at = Module._pageSession() >>> 0;"
                          "return Module.UTF8ToString(at, Module._pageSessionLength());")
    lines = [line for line in text.split("\n") if line and not line.startswith("#")]
    steps = sum(int(line.split()[1]) for line in lines if line.startswith("step "))
    return lines, steps


def canvas_pixels(session, resize=True):
    """The canvas as shown, as a 500 x 500 picture, or at its own size without `resize`."""
    png = session._canvas_png()
    ppm = subprocess.run(["convert", "png:-", *(["-resize", "500x500!"] if resize else []),
                          "ppm:-"], input=png,
                         capture_output=True, timeout=20).stdout
    return parse_ppm(ppm)


def still_picture(session):
    """The canvas once two pictures a few frames apart are the same: an engine may show a frame
    from before the pause a while after it."""
    last = [canvas_pixels(session)]

    def same():
        wait_frames(session, 3)
        now = canvas_pixels(session)
        if now.data == last[0].data:
            return now
        last[0] = now
        return None
    return wait_for("the paused picture to stand still", same, 120)


def wait_frames(session, more):
    """`more` animation frames seen, drawn or not (a paused page draws none)."""
    start = session.ticks()
    session.wait_for_ticks(start + more)


def check_pause(session, label):
    type_key(session, " ")
    check.until(lambda paused: f"{label}: space pauses, and the button says {paused!r}",
                lambda: session.script("return Module._pagePaused() === 1 &&"
                                       " document.getElementById('pause').textContent"),
                holds=lambda paused: paused == "Resume")
    before, (lines, steps) = still_picture(session), session_lines(session)
    session.hold(1, 380, 400)  # a pull, while nothing steps
    for x in range(380, 300, -20):
        session.move(x, 400)
    session.release(1)
    inputs = check.until(
        lambda inputs: f"{label}: paused, the pull is recorded: {inputs[:6]}",
        lambda: [line for line in session_lines(session)[0][len(lines):]
                 if not line.startswith("step ")],
        holds=lambda inputs: len(inputs) >= 4)
    # What must not happen while paused is given 30 frames to show.
    wait_frames(session, 30)
    after, steps_later = canvas_pixels(session), session_lines(session)[1]
    same = before.data == after.data
    check(same and steps_later == steps,  # read once: a negative, 30 frames after the pull
          f"{label}: paused, the liquid stands still ({'unchanged' if same else 'changed'}) and "
          f"takes no step ({steps} then {steps_later}) while the pull is recorded: {inputs[:6]}")
    type_key(session, " ")
    wait_frames(session, 30)
    check.until(f"{label}: space again resumes the stepping",
                lambda: (session_lines(session)[1], text(session, "pause")),
                holds=lambda now: now[0] > steps and now[1] == "Pause")


def check_restart(session, label):
    """r while paused: the block as at start, standing still, and a restart line recorded."""
    restarts = session_lines(session)[0].count("restart")
    type_key(session, " ")
    wait_for("the page paused", lambda: session.script("return Module._pagePaused() === 1"), 30)
    type_key(session, "r")
    check.until(f"{label}: r puts a restart line in the session",
                lambda: session_lines(session)[0].count("restart"),
                holds=lambda count: count == restarts + 1)
    # Paused, the block stands as it starts until space; the picture may show it a while later.
    check.until(lambda high: f"{label}: after r the block stands high again: {high} pixels up",
                lambda: canvas_pixels(session).count(PARTICLE, box=(0, 0, 500, 390)),
                holds=lambda high: high > 1000)
    type_key(session, " ")
    wait_for("the page resumed", lambda: session.script("return Module._pagePaused() === 0"),
             30)


def check_press_takes_focus(session, label):
    """A pull on the canvas takes the focus from the control that had it, as a press anywhere
    else on the page would: space then pauses, and does not press Restart again."""
    restarts = session_lines(session)[0].count("restart")
    session.script("document.getElementById('restart').focus()")  # tabbed to, or clicked
    check.until(f"{label}: Restart has the focus",
                lambda: session.script("return document.activeElement.id"),
                holds=lambda focused: focused == "restart")
    drag(session, 1, [(250, 400), (270, 400), (290, 400)])
    type_key(session, " ")
    check.until(lambda seen: f"{label}: after a pull on the canvas, space pauses the liquid "
                             f"and restarts nothing (paused, restarts, focus): {seen}",
                lambda: (session.script("return Module._pagePaused()"),
                         session_lines(session)[0].count("restart"),
                         session.script("return document.activeElement.id")),
                holds=lambda seen: seen == (1, restarts, ""))
    type_key(session, " ")
    wait_for("the page resumed", lambda: session.script("return Module._pagePaused() === 0"),
             30)


def check_share(session, label):
    """Share after the pause and the restart; the link's replay gives the page's digest."""
    before, said_before = layout_of(session)["controls"], session.script(SAID)
    check(text(session, "message") == "" and text(session, "digest") == "",
          # read once: a negative; each earlier action was waited for, only Save and Share speak
          f"{label}: before Share the page has said nothing yet")
    session.script("document.getElementById('message').textContent = 'waiting';")
    click(session, "share")
    said = check.until(lambda said: f"{label}: after Share the page says {said!r}",
                       lambda: text(session, "message"),
                       holds=lambda said: said in ("copied", "copy this link"))
    # Both are written before the word is said.
    link = session.script("return document.getElementById('link').href")
    digest = text(session, "digest")
    if said == "copy this link":
        check.until(lambda selected: f"{label}: the link is selected to be copied: "
                                     f"{len(selected)} of {len(link)} characters",
                    lambda: session.script("return getSelection().toString()"),
                    holds=lambda selected: selected == link)
    check.until(lambda note: f"{label}: it says what the digest is for: {note!r}",
                lambda: session.script("const n = document.getElementById('digestnote');"
                                       "return getComputedStyle(n).visibility === 'visible' &&"
                                       " n.textContent"),
                holds=lambda note: bool(note)
                and "same number on every machine" in " ".join(note.split()))
    # A move the words cause is given a few frames to show.
    wait_frames(session, 5)
    after = layout_of(session)["controls"]
    said_after = session.script(SAID)
    moved = [a["id"] for a, b in zip(after, before) if abs(a["top"] - b["top"]) > 0.5]
    check(moved == [] and said_after == said_before,
          # read once: a negative, 5 frames after the words and the note were seen
          f"{label}: nothing moves when the message appears: {moved}, the words' room "
          f"{said_before} then {said_after}")
    return link, digest


def check_fullscreen(session, label):
    size = session.script("const c = document.getElementById('canvas');"
                          "return [c.width, c.height]")
    type_key(session, "f")
    # The same twice in a row: WebKit under load grows the screen's canvas in more than one
    # step, and a pull recorded at the first size would then be followed by another.
    readings = [None]

    def settled(full):
        readings.append(full)
        return bool(full) and full[1] >= full[2] - 20 and full == readings[-2]

    full = check.until(
        lambda full: f"{label}: f fills the screen with the basin, the canvas {full[1]} CSS "
                     f"pixels of {full[2]}, backed by {full[0]}" if full
        else f"{label}: f fills the screen with the basin",
        lambda: session.script(
            "const c = document.getElementById('canvas'), r = c.getBoundingClientRect();"
            "const whole = document.fullscreenElement || document.webkitFullscreenElement;"
            "const sharp = Math.round(r.width * devicePixelRatio);"
            "return whole && whole.id === 'stage' && c.width === sharp && c.height === sharp &&"
            " [c.width, r.width, Math.min(innerWidth, innerHeight)];"),
        holds=settled, interval=0.25)
    check.until(lambda drawn: f"{label}: the liquid drawn on the whole screen: {drawn} pixels",
                lambda: canvas_pixels(session, resize=False).count(PARTICLE),
                holds=lambda drawn: drawn > 3000)
    # A pull on the whole screen: recorded with the window's new size, so a replay maps it
    # through the same view (the shared link's digest checks it).
    lines = session_lines(session)[0]
    side = full[1]
    session.hold(1, round(side * 0.6), round(side * 0.8))
    for step in range(1, 5):
        session.move(round(side * (0.6 - 0.04 * step)), round(side * 0.8))
    session.release(1)
    window = f"window {full[0]} {full[0]}"

    # The size is written with the first input after it changed, and under load an input
    # from before the pull may be that one: the pull's lines need only come after it, with no
    # other size between, as a replay maps them.
    def recorded():
        after = session_lines(session)[0]
        size_then = next((line for line in reversed(after) if line.startswith("window ")), None)
        return size_then, after[len(lines):]
    check.until(lambda seen: f"{label}: a pull in full screen is recorded after {window!r}: the "
                             f"last size {seen[0]!r}, then {seen[1][:3]}",
                recorded,
                holds=lambda seen: seen[0] == window
                and any(line.startswith("motion ") for line in seen[1]))
    # WebKit under load may leave full screen on its own around a WebDriver screenshot; f then
    # would go back in.
    left_alone = not session.script(
        "return !!(document.fullscreenElement || document.webkitFullscreenElement)")
    if not left_alone:
        type_key(session, "f")
    if left_alone:
        print(f"note: {label}: the engine had left full screen by itself before f")
    check.until(lambda back: f"{label}: f again leaves it, backed as before: {back} of {size}",
                lambda: session.script(
                    "const c = document.getElementById('canvas');"
                    "return !(document.fullscreenElement || document.webkitFullscreenElement) &&"
                    " [c.width, c.height];"),
                holds=lambda back: back == size)


# The button on the stage that leaves full screen, as a visitor finds it.
LEAVE = """
const b = document.getElementById('leave-fullscreen'), r = b.getBoundingClientRect();
const full = document.fullscreenElement || document.webkitFullscreenElement;
const x = r.left + r.width / 2, y = r.top + r.height / 2;
return {full: full ? full.id : null, shown: b.getClientRects().length > 0,
        inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
        size: [Math.round(r.width), Math.round(r.height)], at: [x, y],
        onTop: document.elementFromPoint(x, y) === b, words: b.textContent.trim()};
"""


def press(session, element_id, at=None):
    """A press of the element: in Chromium a finger's tap at `at` (a phone has no mouse), in
    the others a click."""
    if isinstance(session, Chromium) and at is not None:
        for kind, points in (("touchStart", [{"x": at[0], "y": at[1], "id": 1}]),
                             ("touchEnd", [])):
            session.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                           {"type": kind, "touchPoints": points})
    else:
        click(session, element_id)


def check_leave_button(session, label, enter):
    """Full screen asked for with the page's button `enter` shows a button on the stage to
    leave it, for a screen with neither f nor Esc: none before, then one inside the screen, at
    least 44 x 44 and on top where it stands; pressed, the page is back as before."""
    before = session.script("const c = document.getElementById('canvas');"
                            "return [c.width, c.height]")
    gone = check.until(lambda leave: f"{label}: out of full screen no button to leave it: {leave}",
                       lambda: session.script(LEAVE),
                       holds=lambda leave: leave["full"] is None and not leave["shown"])
    check(gone["words"] == "Leave full screen",  # read once: the markup's words, never changed
          f"{label}: the button says what it does: {gone['words']!r}")
    click(session, enter)
    how = "a finger's tap" if isinstance(session, Chromium) else "a click"
    leave = check.until(
        lambda leave: f"{label}: {enter} fills the screen with the stage and a button to leave "
                      f"it: {leave}",
        lambda: session.script(LEAVE),
        holds=lambda leave: leave["full"] == "stage" and leave["shown"] and leave["inside"]
        and min(leave["size"]) >= 44 and leave["onTop"])
    press(session, "leave-fullscreen", leave["at"])
    check.until(lambda back: f"{label}: {how} on it leaves full screen, the canvas backed as "
                             f"before: {back} of {before}",
                lambda: session.script(
                    "const c = document.getElementById('canvas');"
                    "return [!!(document.fullscreenElement || document.webkitFullscreenElement),"
                    " [c.width, c.height], document.getElementById('leave-fullscreen')"
                    ".getClientRects().length];"),
                holds=lambda back: back == [False, before, 0])


def check_snapshot(session, label):
    session.script("window.plivoraPictures = [];"
                   "const click = HTMLAnchorElement.prototype.click;"
                   "HTMLAnchorElement.prototype.click = function () {"
                   "  if (!/\\.png$/.test(this.download)) return click.call(this);"
                   "  const name = this.download;"
                   "  fetch(this.href).then(r => r.arrayBuffer()).then(b => {"
                   "    let s = ''; new Uint8Array(b).forEach(c => { s += String.fromCharCode(c); });"
                   "    plivoraPictures.push([name, btoa(s)]); });"
                   "};")
    # Taken by the key and by the button, a few times: a picture read from a WebGL canvas
    # after the browser has shown it may come out blank now and then, not every time.
    for taken in range(1, 5):
        if taken % 2:
            type_key(session, "i")
        else:
            click(session, "snapshot")
        name, data = wait_for("the snapshot", lambda: session.script(
            "return plivoraPictures[arguments[0]] || null", taken - 1), 30)
        png = base64.b64decode(data)
        width, height = (struct.unpack(">II", png[16:24]) if png[:8] == b"\x89PNG\r\n\x1a\n"
                         else (0, 0))
        check.until(lambda size: f"{label}: snapshot {taken} is {name}, a PNG of {width} x "
                                 f"{height}, the canvas's {size}",
                    lambda: session.script("const c = document.getElementById('canvas');"
                                           "return [c.width, c.height]"),
                    holds=lambda size: bool(SNAPSHOT.match(name)) and [width, height] == size)
        ppm = subprocess.run(["convert", "png:-", "-resize", "500x500!", "ppm:-"], input=png,
                             capture_output=True, timeout=20).stdout
        drawn = parse_ppm(ppm).count(PARTICLE)
        check(drawn > 3000,  # read once: the snapshot's file, whole once delivered, never changes
              f"{label}: snapshot {taken} shows the liquid: {drawn} pixels")
        wait_frames(session, 5)


def replayed(session, link, label):
    """The link played at the fastest speed; the progress bar checked on the way."""
    session.goto(link)
    wait_for("the replay program", lambda: session.script(
        "return window.plivoraFrames > 0 && typeof Module._replayState === 'function' &&"
        " JSON.parse(Module.UTF8ToString(Module._replayState())).loaded"), 120)
    type_key(session, " ")
    shown = wait_for("the bar to hold the step shown", lambda: session.script(
        "const p = document.getElementById('progress');"
        "const m = /^step (\\d+) of (\\d+), paused$/.exec("
        " document.getElementById('status').textContent);"
        "return m && Number(m[1]) === p.value && Number(m[2]) === p.max &&"
        " [p.value, p.max];"), 60)
    check_focus_and_words(session, f"{label}: the replay page", ["message", "failed"])
    printed = session.script("return document.getElementById('printedline')"
                             ".getClientRects().length")
    check(printed == 0,  # read once: a negative; paused before the end, nothing more is printed
          f"{label}: nothing printed yet, and no word of it on the page")
    check(0 <= shown[0] < shown[1],  # read once: the wait's own reading, of a page paused since
          f"{label}: paused at step {shown[0]} of {shown[1]}, the bar holds {shown[0]}/{shown[1]}")
    type_key(session, " ")
    for _ in range(6):
        type_key(session, "+")
    digest = wait_for("the replay's digest", lambda: text(session, "digest") or None, 600, 0.5)
    check.until(lambda full: f"{label}: at the end the bar is full: {full}",
                lambda: session.script(
                    "const p = document.getElementById('progress');"
                    "return [p.value, p.max, document.getElementById('status').textContent]"),
                holds=lambda full: full[0] == full[1] and full[2].startswith("live"))
    check.until(f"{label}: once the session's digest line has printed, it is offered",
                lambda: session.script(
                    "return document.getElementById('printedline').getClientRects().length &&"
                    " document.getElementById('printedline').textContent"),
                holds=lambda printed: bool(printed) and "What the script printed" in printed)
    return digest


# The bar beside the words, each case a page and what the words and the bar then say; the
# scripts beside the pages.
NO_STEPS = {"empty.trace": b"", "digest.trace": b"digest\n"}
PROGRESS = (
    ("replay.html", "No script yet", "empty"),
    ("replay.html?trace=empty.trace", "live", "full"),
    ("replay.html?trace=digest.trace", "live", "full"),
)


def check_progress_without_steps(session, site, label):
    for page, words, bar in PROGRESS:
        session.goto(site.url + page)
        wait_for("the replay program", lambda: session.script(
            "return window.plivoraFrames > 0 && typeof Module._replayState === 'function'"), 120)
        check.until(lambda seen: f"{label}: {page} says {words!r} beside a bar {bar}: {seen}",
                    lambda: session.script(
                        "const p = document.getElementById('progress');"
                        "return {words: document.getElementById('status').textContent,"
                        " value: p.value, max: p.max};"),
                    holds=lambda seen: seen["words"] == words and seen["max"] >= 1 and
                    seen["value"] == (seen["max"] if bar == "full" else 0))


def check_replaced(session, url, label, heading, words=None):
    """A state that replaces the canvas: no canvas box, one sentence where it stood (`words`,
    when given)."""
    session.goto(url)
    said = wait_for("the sentence instead of the canvas", lambda: session.script(
        "return [...document.querySelectorAll('#unsupported, #failed')]"
        ".some(e => !e.hidden && e.textContent.trim())"), 120)

    def buttons(layout):
        return [c["id"] for c in layout["controls"] if c["id"] not in ("A", "link")]

    def replaced(layout):
        sentences = layout["sentences"]
        return (said and layout["canvas"] is None and layout["frame"] is None
                and buttons(layout) == [] and len(sentences) == 1
                and inside(sentences[0], layout["viewport"])
                and words in (None, sentences[0]["text"]))

    check_layout(session, (
        (replaced,
         lambda layout: f"{label}: no canvas box, no frame, no controls ({buttons(layout)}), one "
                        f"sentence{'' if words is None else ' ' + repr(words)}: "
                        f"{[s['text'][:100] for s in layout['sentences']]}"),
        (lambda layout: layout["heading"] == [heading],
         lambda layout: f"{label}: the heading stays: {layout['heading']}"),
        (lambda layout: layout["hiddenShown"] == [],
         lambda layout: f"{label}: nothing hidden is shown: {layout['hiddenShown']}"),
    ))
    audit(session, label)


# MiniBrowser's window is never narrower than its toolbar (447 pixels): there, a phone's
# width is a frame of that size, which the checks then run inside.
NARROWEST = {"webkit": 447}
FRAME = """<!doctype html><html lang="en"><title>A screen's size</title>
<style>body { margin: 0; } iframe { display: block; border: 0; }</style>
<iframe title="the page"></iframe>
<script>
  const [width, height, url] = decodeURIComponent(location.hash.slice(1)).split(' ');
  const frame = document.querySelector('iframe');
  frame.width = width, frame.height = height, frame.src = url;
</script>
"""


def look_at(session, url, page, heading, shots, then=None):
    """The page at `url` at each size: it fits, passes the audit, and is saved to look at;
    `then(session, at, shot)` follows at each size, `shot(name)` saving a picture of it."""
    engine = session.label.split()[0].lower().replace("webkitgtk", "webkit")
    for width, height in SIZES:
        framed = width < NARROWEST.get(engine, 0)
        if framed:
            resize(session, 900, 900)
            session.goto(url.split("/")[0] + "//" + url.split("/")[2] + "/frame.html#" +
                         f"{width} {height} {url}".replace(" ", "%20"))
            session.driver.switch_to.frame(session.driver.find_element("tag name", "iframe"))
        else:
            resize(session, width, height)
        wait_for("the program", lambda: session.script("return window.plivoraFrames > 0"), 120)
        at = f"{session.label}: the {page} at {width} x {height}" + (" (framed)" if framed else "")
        check_fits(session, at, heading)
        audit(session, at)
        if not framed:  # a frame of the test's own page may not go full screen
            check_leave_button(session, at, "fullscreen")

        def shot(name):
            if not shots:
                return
            png = view_png(session)
            if framed:
                png = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+0+0",
                                      "png:-"], input=png, capture_output=True, timeout=20).stdout
            with open(os.path.join(shots, f"{engine}-{name}-{width}x{height}.png"), "wb") as out:
                out.write(png)
        shot(page.split()[0])
        if then:
            then(session, at, shot)
        if framed:
            session.driver.switch_to.default_content()
            session.goto(url)
            wait_for("the program", lambda: session.script("return window.plivoraFrames > 0"),
                     120)


# The GIF panel open, as a visitor sees it: every target in it and the file chooser's button,
# the panel's box, what its message says and how, and the GIF made.
GIF_PANEL = """
const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
const box = (e, id) => { const r = e.getBoundingClientRect();
                         return {id, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                                 width: r.width, height: r.height}; };
const panel = document.getElementById('gif-panel'), message = document.getElementById('gif-message');
const targets = [...panel.querySelectorAll('summary, button, input, a[href]')].filter(shown)
  .map(e => e.type === 'checkbox' ? box(e.closest('label') || e, e.id + ' label')
                                  : box(e, e.id || e.tagName));
const file = document.getElementById('file'), chooser = getComputedStyle(file, '::file-selector-button');
const preview = document.getElementById('gif-preview');
return {
  viewport: [innerWidth, innerHeight],
  scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
  open: panel.open, panel: box(panel, 'gif-panel'), targets,
  file: shown(file) ? [box(file, 'file').height, chooser.height, chooser.minHeight] : null,
  about: document.getElementById('gif-about').textContent.trim(),
  words: panel.innerText.replace(/\\s+/g, ' '),
  message: message.textContent.trim(), colour: getComputedStyle(message).color,
  status: !!message.closest('[role=status]'),
  preview: preview && shown(preview) && preview.complete ? [preview.naturalWidth, preview.naturalHeight]
                                              : null,
  made: window.plivoraGif ? window.plivoraGif.bytes.length : null,
};
"""


def megabytes(size):
    """A size as the page says it."""
    return f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{max(1, int(size / 1e3 + 0.5))} kB"


def check_gif_panel(session, at, shot):
    """The GIF panel opened at this size: its controls a finger's size (a checkbox's target its
    label), the file chooser's button as tall as its box, and the open panel within the screen
    with nothing to scroll; refusals said in red; a GIF made shown as a preview of its own size
    beside its real size, no estimate left, and said not as an error but in a status. Audited
    open and after the GIF."""
    def read():
        return session.script(GIF_PANEL)

    def small(panel):
        found = [(t["id"], round(t["width"]), round(t["height"])) for t in panel["targets"]
                 if t["width"] < 44 or t["height"] < 44]
        if panel["file"]:  # the box, and its button's height or least height as computed
            tall, button = panel["file"][0], [float(v[:-2]) for v in panel["file"][1:]
                                              if v.endswith("px")]
            if tall < 44 or not button or max(button) < 44:
                found.append(("file chooser's button", panel["file"]))
        return found

    def fits(panel):
        return (panel["open"] and inside(panel["panel"], panel["viewport"])
                and panel["scroll"] == panel["viewport"]
                and all(inside(t, panel["viewport"]) for t in panel["targets"]))

    def fitting(when):
        check.until(lambda panel: f"{at}: the GIF panel {when} fits the screen, nothing to "
                                  f"scroll: {panel['panel']} in {panel['viewport']}, scrolled "
                                  f"{panel['scroll']}, outside "
                                  f"{[t['id'] for t in panel['targets'] if not inside(t, panel['viewport'])]}",
                    read, fits)
        check.until(lambda panel: f"{at}: every target in the GIF panel {when} at least 44 x 44, "
                                  f"a checkbox's its label: {small(panel)}",
                    read, lambda panel: small(panel) == [])

    session.script("const p = document.getElementById('gif-panel');"
                   "if (!p.open) p.querySelector('summary').click();")
    wait_for("the GIF to be offered", lambda: session.script(
        "return !document.getElementById('gif-make').disabled"), 120)
    fitting("open")
    audit(session, f"{at}, the GIF panel open")
    shot("gif-open")
    # A span refused: its words in the colour of what is refused, which a GIF made is not in.
    gif_fields(session, **{"from": 5, "to": 1, "half": True})
    session.script("document.getElementById('gif-make').click()")
    refused = check.until(lambda panel: f"{at}: steps 5 to 1 are refused: {panel['message']!r}",
                          read, lambda panel: panel["message"].startswith("refused: "))
    gif_fields(session, **{"from": 1, "to": 20, "half": True})
    session.script("window.plivoraGif = null; document.getElementById('gif-make').click()")
    panel = check.until(lambda panel: f"{at}: a GIF of steps 1 to 20 is made: "
                                      f"{panel['message']!r}",
                        read, lambda panel: panel["made"] is not None and panel["preview"])
    blob = bytes(session.script("return Array.from(plivoraGif.bytes)"))
    size = Image.open(io.BytesIO(blob)).size
    real = megabytes(len(blob))
    check(list(panel["preview"]) == list(size) and real in panel["message"]
          and panel["message"].startswith("made: ") and not panel["about"]
          and "about " not in panel["words"] and panel["status"]
          and panel["colour"] != refused["colour"],
          # read once: the GIF is made (waited for), and nothing changes the panel after it
          f"{at}: the GIF made is previewed at its own size {size}: {panel['preview']}; its real "
          f"size {real} said in {panel['message']!r}, no estimate left ({panel['about']!r}); "
          f"in a status {panel['status']}, in {panel['colour']}, not the refusal's "
          f"{refused['colour']}")
    fitting("with the GIF made")
    audit(session, f"{at}, the GIF made")
    shot("gif-made")
    session.script("document.querySelector('#gif-panel summary').click()")
    check.until(f"{at}: the GIF panel folds again",
                lambda: session.script("return !document.getElementById('gif-panel').open"))


# The program aborts as its runtime comes up, before its first frame: the page's own start-up
# is wrapped when it hands its settings over.
EARLY_ABORT = """
Object.defineProperty(window, 'Module', { configurable: true, set(module) {
  Object.defineProperty(window, 'Module', { value: module, writable: true, configurable: true });
  const started = module.onRuntimeInitialized;
  module.onRuntimeInitialized = function () {
    started.call(this);
    abort('a planted fault before the first frame');
  };
} });
"""


def variant_site(site_dir, scratch):
    """The site, and beside it in subdirectories copies where WebGL or SIMD is missing or the
    programs' files are."""
    root = os.path.join(scratch, "site")
    shutil.copytree(site_dir, root)
    with open(os.path.join(root, "frame.html"), "w", encoding="utf-8") as out:
        out.write(FRAME)
    for name, data in NO_STEPS.items():
        with open(os.path.join(root, name), "wb") as out:
            out.write(data)
    injected = {"nowebgl": "HTMLCanvasElement.prototype.getContext = function () { return null; };",
                "nosimd": "WebAssembly.validate = function () { return false; };",
                "early": EARLY_ABORT}
    for name, script in injected.items():
        copy = os.path.join(root, name)
        shutil.copytree(site_dir, copy)
        for page in ("index.html", "replay.html"):
            path = os.path.join(copy, page)
            with open(path, encoding="utf-8") as source:
                html = source.read()
            with open(path, "w", encoding="utf-8") as out:
                out.write(html.replace("<head>", f"<head>\n<script>{script}</script>", 1))
    missing = os.path.join(root, "missing")
    shutil.copytree(site_dir, missing)
    for program in ("plivora.wasm", "replay.wasm"):
        os.remove(os.path.join(missing, program))
    return root


def main():
    engine = engine_from_arguments(sys.argv)
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as scratch, \
            Site(variant_site(sys.argv[1], scratch)) as site, \
            open_browser(engine, site.url) as session:
        site.server.handle_error = lambda *failure: None  # a load cut short by a navigation
        label = session.label
        wait_for("the page's program", lambda: session.script(
            "return window.plivoraFrames > 0 && !document.getElementById('share').disabled"),
            120)
        look_at(session, site.url, "live page", "Plivora", shots)
        resize(session, 1280, 800)
        wait_for("the page's program", lambda: session.script(
            "return window.plivoraFrames > 0 && !document.getElementById('share').disabled"),
            120)
        check_focus_and_words(session, f"{label}: the live page",
                              ["state", "message", "digest", "recording", "failed"])
        check_pause(session, label)
        check_restart(session, label)
        check_press_takes_focus(session, label)
        check_fullscreen(session, label)
        check_leave_button(session, f"{label}: the live page", "fullscreen")
        check_snapshot(session, label)
        link, digest = check_share(session, label)
        audit(session, f"{label}: the live page after Share")
        errors = session.errors()
        check(not errors, f"{label}: no error on the console: {errors}")

        again = replayed(session, link, label)
        check(again == digest, f"{label}: the shared link, with its pause, restart and pull "
                               f"in full screen, replays to the "
                               f"page's digest: {again} and {digest}")
        check_leave_button(session, f"{label}: the replay page", "fullscreen")
        check_progress_without_steps(session, site, label)
        session.goto(link)  # a session to make a GIF of
        look_at(session, link, "replay page", "Plivora replay", shots, then=check_gif_panel)
        resize(session, 844, 390)
        for page, heading in (("index.html", "Plivora"), ("replay.html", "Plivora replay")):
            for variant, what in (("nowebgl/", "without WebGL"), ("nosimd/", "without SIMD"),
                                  ("missing/", "without its program file")):
                check_replaced(session, site.url + variant + page,
                               f"{label}: {page} {what}", heading)
            if page == "index.html":
                check_replaced(session, site.url + "early/" + page,
                               f"{label}: {page} aborted before its first frame", heading,
                               "Plivora could not run: plivora.wasm could not be loaded or "
                               "started. Reload the page to try again.")
            session.goto(site.url + page)
            wait_for("the program", lambda: session.script(
                "return window.plivoraFrames > 0"), 120)
            session.script("try { abort('a planted fault'); } catch (e) {}")
            check.until(lambda layout: f"{label}: {page} once the program aborted: no canvas, one "
                                       f"sentence: {[s['text'][:70] for s in layout['sentences']]}",
                        lambda: layout_of(session),
                        holds=lambda layout: layout["canvas"] is None and layout["frame"] is None
                        and len(layout["sentences"]) == 1)
            audit(session, f"{label}: {page} aborted")

        if engine == "chromium":
            check_touch(session, site)


def check_touch(session, site):
    """A phone's screen: a finger's words, no keys, no drop zone, and room for a finger."""
    session.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 1})
    session.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
        {"name": "pointer", "value": "coarse"}, {"name": "hover", "value": "none"}]})
    resize(session, 390, 844)
    label = f"{session.label} on a touch screen"
    session.goto(site.url)
    wait_for("the page's program", lambda: session.script(
        "return window.plivoraFrames > 0 && !document.getElementById('share').disabled"), 120)
    check.until(lambda words: f"{label}: the words say what a finger does: {words[:120]!r}",
                lambda: session.script(
                    "return [...document.querySelectorAll('#about p')]"
                    ".filter(p => p.getClientRects().length).map(p => p.innerText).join(' ')"),
                holds=lambda words: "finger" in words and "left button" not in words
                and "Keys" not in words)
    check_fits(session, label, "Plivora", touch=True)
    audit(session, label)
    # After Share: the link and what the digest is for, in the room kept for them.
    click(session, "share")
    check.until(lambda said: f"{label}: Share says {said!r}", lambda: text(session, "message"),
                holds=lambda said: said in ("copied", "copy this link"))
    check_fits(session, f"{label}: after Share", "Plivora", touch=True)
    session.goto(site.url + "replay.html?trace=sessions/first.trace")
    wait_for("the replay program", lambda: session.script(
        "return window.plivoraFrames > 0"), 120)
    words = session.script("return document.getElementById('panel').innerText")
    check("Drop" not in words and "Keys" not in words,
          # read once: a negative; what a touch screen hides is the stylesheet's, set since load
          f"{label}: the replay page offers no drop zone and no keys: {words[:160]!r}")
    check_fits(session, f"{label}: replay page", "Plivora replay", touch=True)
    audit(session, f"{label}: replay page")
    # A phone's own screen: three device pixels to a CSS pixel, the page laid out as a phone's
    # browser lays it out, and full screen left with a finger.
    session.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    label = f"{session.label} on a phone's screen at 3 pixels a pixel"
    for page, heading in (("replay.html?trace=sessions/first.trace", "Plivora replay"),
                          ("index.html", "Plivora")):
        session.goto(site.url + page)
        wait_for("the program", lambda: session.script(
            "return window.plivoraFrames > 0 && devicePixelRatio === 3"), 120)
        check_fits(session, f"{label}: {page}", heading, touch=True)
        audit(session, f"{label}: {page}")
    wait_for("the page's program", lambda: session.script(
        "return !document.getElementById('share').disabled"), 120)
    check_leave_button(session, f"{label}: the live page", "fullscreen")
    session.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    run_checks(main, check)
