#!/usr/bin/env python3
"""The liquid stirred from the keyboard, in one engine, with the keys as a visitor presses them:
  - Tab reaches the canvas of either page, which says what it is and what its keys do;
  - on the live page, the arrows move a pointer shown over the canvas, z held pulls and x held
    pushes: the liquid moves, and Save's file and Share's link, played by plivora-trace, end on
    the digest the page showed;
  - the force acts under the marker shown: a press is followed at once, before any step, by a
    move to the marker, and the last recorded move is the marker's pixel;
  - the mouse moved over the canvas hides the marker, and the keys go on from the mouse's place;
  - arrows on the focused canvas do not scroll a page that can scroll, and the focus leaving
    the canvas while z is held lets the button go;
  - a browser that asks for less motion gets the live page paused from the start, saying how
    to set it going.

Every wait polls the page until a generous deadline; none sleeps for a fixed time.

usage: keyboard_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser  # noqa: E402
from kit.link import session_of  # noqa: E402
from kit.pages import LivePage, ReplayPage, keys, start_page, text_of  # noqa: E402
from kit.trace import DIGEST, traced_digest  # noqa: E402
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()
STEP, LONG_STEP = 4, 24  # CSS pixels an arrow moves the pointer, and with Shift
MOTION = re.compile(r"^motion (-?\d+) (-?\d+)$")
HELD_FRAMES = 20  # animation frames a key is held, so that the liquid steps meanwhile

# Save's file as the page hands it to the browser, in any engine: the anchor's blob read back.
KEEP_SAVED = """
window.savedFiles = [];
HTMLAnchorElement.prototype.click = function () {
  if (!this.download || !this.download.endsWith('.trace')) return;
  fetch(this.href).then(r => r.text()).then(text => window.savedFiles.push(text));
};
"""

# Where the marker's centre is on the canvas, in CSS pixels, and the canvas's pixels per CSS
# pixel; null while no marker is shown.
MARKER = """
const m = document.querySelector('.keyboard-pointer'), c = document.getElementById('canvas');
if (!m || m.hidden || getComputedStyle(m).display === 'none') return null;
const a = m.getBoundingClientRect(), b = c.getBoundingClientRect();
return [(a.left + a.right) / 2 - b.left, (a.top + a.bottom) / 2 - b.top, c.width / b.width];
"""

FOCUSED = """const e = document.activeElement;
return e ? (e.id || e.tagName) : null;"""


def arrows(name, times, shift=False):
    strokes = [name] * times
    return [("down", "Shift"), *strokes, ("up", "Shift")] if shift else strokes


def under(motion, marker):
    """Whether a `motion X Y` line's pixel lies in the CSS pixel the marker's centre is on."""
    x, y, ratio = int(motion[1]), int(motion[2]), marker[2]
    return 0 <= x / ratio - marker[0] < 1 and 0 <= y / ratio - marker[1] < 1


def wait_for_save(session):
    """Save pressed (as a click with no mouse), its file and the digest the page then showed."""
    digest = session.script("window.savedFiles.length = 0;"
                            "document.getElementById('save').click();"
                            "return document.getElementById('digest').textContent.trim();")
    text = wait_for("Save's file", lambda: session.script(
        "return window.savedFiles[0] || null"), 60)
    return text, digest


def traced_text(tool, text):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "session.trace")
        with open(path, "w") as out:
            out.write(text)
        return traced_digest(tool, path)


def wait_until_marker_at(session, label, at, within=0.5):
    return check.until(lambda seen: f"{label}: the marker shows the pointer at {at}: {seen}",
                       lambda: session.script(MARKER),
                       lambda seen: seen is not None and abs(seen[0] - at[0]) <= within
                       and abs(seen[1] - at[1]) <= within)


def tab_to_canvas(session, label, page):
    """Tab from the page's start reaches the canvas, named as a widget with its keys."""
    session.script("document.activeElement && document.activeElement.blur();"
                   "window.scrollTo(0, 0);")
    check.until(f"{label}: on the {page}, no marker while the keys are not in use",
                lambda: session.script(MARKER) is None)
    passed = [None]
    for _ in range(4):  # at most the page's links before it
        keys(session, "Tab")
        passed.append(check.until(
            lambda on: f"{label}: on the {page}, Tab moves the focus on: {on!r}",
            lambda: session.script(FOCUSED), lambda on: on != passed[-1]))
        if passed[-1] == "canvas":
            break
    check(passed[-1] == "canvas",  # read once: each Tab's focus waited for
          f"{label}: on the {page}, Tab reaches the canvas: {passed[1:]}")
    said = check.until(
        lambda said: f"{label}: on the {page}, the canvas is an application named with its "
                     f"keys: {said}",
        lambda: session.script("const c = document.getElementById('canvas');"
                               "return [c.getAttribute('role'), c.getAttribute('aria-label')];"),
        lambda said: said[0] == "application" and said[1] and all(
            word in said[1] for word in ("arrow", "Shift", "z", "pull", "x", "push")))
    check.until(lambda words: f"{label}: on the {page}, with the canvas focused its keys are "
                              f"said beside the others: {words!r}",
                lambda: session.script(
                    "const e = document.getElementById('keyboard-words');"
                    "return e && e.getClientRects().length ? e.textContent.replace(/\\s+/g, ' ')"
                    " : null;"),
                lambda words: words and all(word in words for word in (
                    "Tab", "arrows", "Shift", "z", "pull", "x", "push")))
    if hasattr(session, "driver") and session.label.startswith("Chromium"):
        canvas = session.driver.find_element("id", "canvas")
        check(canvas.aria_role == "application" and canvas.accessible_name == said[1],
              # read once: the accessibility tree of markup that does not change
              f"{label}: and so the accessibility tree has it: {canvas.aria_role!r}, "
              f"{canvas.accessible_name!r}")


def check_stirred(site, engine, tool):
    with start_page(site, engine) as session:
        label = session.label
        session.script(KEEP_SAVED)
        tab_to_canvas(session, label, "live page")

        # Down into the liquid, then a pull dragged right, then a push dragged left, each held
        # for frames on end: a press let go before the next step would move nothing.
        at = [250, 250 + 6 * LONG_STEP]
        keys(session, *arrows("ArrowDown", 6, shift=True))
        pressed_at = [tuple(wait_until_marker_at(session, label, at))]
        keys(session, ("down", "z"), *arrows("ArrowRight", 10), *arrows("ArrowRight", 2, True))
        at[0] += 10 * STEP + 2 * LONG_STEP
        pressed_at.append(tuple(wait_until_marker_at(session, label, at)))
        session.wait_for_ticks(session.ticks() + HELD_FRAMES)
        keys(session, ("up", "z"), ("down", "x"), *arrows("ArrowLeft", 8))
        at[0] -= 8 * STEP
        pressed_at.append(tuple(wait_until_marker_at(session, label, at)))
        session.wait_for_ticks(session.ticks() + HELD_FRAMES)
        # A pull held, moved up from there: the last move is where the marker is.
        keys(session, ("up", "x"), ("down", "z"), *arrows("ArrowUp", 3))
        at[1] -= 3 * STEP
        marker = wait_until_marker_at(session, label, at)
        session.wait_for_ticks(session.ticks() + HELD_FRAMES)
        text, digest = wait_for_save(session)
        keys(session, ("up", "z"))

        check(DIGEST.match(digest), f"{label}: the page shows the digest: {digest!r}")
        check(traced_text(tool, text) == digest,
              f"{label}: plivora-trace plays Save's file to the digest shown")
        lines = text.splitlines()
        presses = [k for k, line in enumerate(lines) if line in ("button 0 0", "button 2 0")]
        check([lines[k] for k in presses] == ["button 0 0", "button 2 0", "button 0 0"] and
              "button 0 1" in lines and "button 2 1" in lines,
              f"{label}: z and x are recorded as the left and the right button: "
              f"{[lines[k] for k in presses]}")
        # Each press where the marker was then: the pointer is moved there at once, before
        # any step, or the force would start where the last drag left it.
        starts = [lines[k + 1] for k in presses]
        check(all(MOTION.match(line) and under(MOTION.match(line), place)
                  for line, place in zip(starts, pressed_at)),
              # read once: the marker's places waited for, the moves from the saved file
              f"{label}: each press is followed at once by a move to the marker: {starts} "
              f"for {pressed_at}")
        untouched = "".join(line + "\n" for line in lines
                            if not line.startswith(("motion", "button")))
        check(traced_text(tool, untouched) != digest,
              f"{label}: the keys moved the liquid: without their input the digest is another")
        last = [line for line in lines if MOTION.match(line)][-1]
        check(under(MOTION.match(last), marker),
              # read once: the marker waited for at its place, the move from the saved file
              f"{label}: the last move, {last!r}, is in the CSS pixel under the marker at "
              f"({marker[0]}, {marker[1]}), {marker[2]} pixels each")

        link, shared, message = LivePage(session).share(click=False)
        check(link and DIGEST.match(shared), f"{label}: Share makes a link: {message!r}")
        check(traced_text(tool, session_of(link).decode()) == shared,
              f"{label}: plivora-trace plays Share's link to the digest shown: {shared!r}")

        # The mouse moved over the canvas: its own cursor shows where it is, and the keys go
        # on from there (an engine may put the mouse on a whole pixel of the page).
        session.move(100, 200)
        check.until(f"{label}: the mouse in use, the marker is gone",
                    lambda: session.script(MARKER) is None)
        keys(session, "ArrowRight")
        wait_until_marker_at(session, label, (100 + STEP, 200), within=1)


def stays(session, read, frames=30):
    """What `read` gives after the page has seen `frames` more animation frames."""
    session.wait_for_ticks(session.ticks() + frames)
    return read()


def check_scroll_and_blur(site, engine):
    with start_page(site, engine) as session:
        label = session.label
        session.script(KEEP_SAVED)
        # A page longer than the window, scrolled to its top.
        session.script("const tall = document.createElement('div');"
                       "tall.style.height = '3000px';"
                       "document.body.appendChild(tall); window.scrollTo(0, 0);")
        check.until(f"{label}: the page can scroll",
                    lambda: session.script("return document.documentElement.scrollHeight"
                                           " > innerHeight + 1000 && scrollY === 0"))
        tab_to_canvas(session, label, "live page, made to scroll")
        # The focus may have scrolled the canvas wholly into view, its ring too.
        before = stays(session, lambda: session.script("return scrollY"))
        keys(session, *arrows("ArrowDown", 6), *arrows("ArrowDown", 2, shift=True))
        wait_until_marker_at(session, label, (250, 250 + 6 * STEP + 2 * LONG_STEP))
        scrolled = stays(session, lambda: session.script("return scrollY"))
        check(scrolled == before,  # read once: watched for 30 frames after the keys acted
              f"{label}: arrows on the focused canvas leave the page where it was: {scrolled} "
              f"after {before}")

        # With Ctrl or Alt the keys are the browser's: no move, no press.
        at = (250, 250 + 6 * STEP + 2 * LONG_STEP)
        for modifier in ("Control", "Alt"):
            keys(session, ("down", modifier), "ArrowRight", "z", ("up", modifier))
            kept = stays(session, lambda: session.script(MARKER))
            check(kept and kept[:2] == list(at),  # read once: watched for 30 frames after
                  f"{label}: {modifier} with an arrow leaves the pointer where it was: {kept}")
        # z held, then the focus taken away by Tab: the button is let go there and then.
        keys(session, ("down", "z"), "ArrowRight", "Tab")
        check.until(lambda on: f"{label}: Tab takes the focus from the canvas: {on!r}",
                    lambda: session.script(FOCUSED), lambda on: on != "canvas")
        check.until(f"{label}: and the marker goes with it",
                    lambda: session.script(MARKER) is None)
        text, _ = wait_for_save(session)
        keys(session, ("up", "z"))
        inputs = [line for line in text.splitlines() if line.startswith("button")]
        check(inputs == ["button 0 0", "button 0 1"],
              f"{label}: nothing pressed with Ctrl or Alt, and the pull let go as the canvas "
              f"loses the focus: {inputs}")


def check_replay_page(site, engine):
    with open_browser(engine, site.url + "replay.html") as session:
        ReplayPage(session).wait_for_program()
        tab_to_canvas(session, session.label, "replay page")


def check_reduced_motion(site, engine, tool):
    with start_page(site, engine, reduced_motion=True) as session:
        label = session.label
        session.script(KEEP_SAVED)
        check.until(lambda said: f"{label}: asked for less motion, the page starts paused and "
                                 f"says how to start: {said}",
                    lambda: [text_of(session, "state"), text_of(session, "pause"),
                             session.script("return Module._pagePaused()")],
                    lambda said: said[1:] == ["Resume", 1] and "space" in said[0]
                    and "Resume" in said[0])
        session.wait_for_ticks(session.ticks() + 30)
        text, digest = wait_for_save(session)
        check("\nstep " not in text and traced_text(tool, text) == digest,
              f"{label}: not a step taken: the session ends where it began, {digest}")
        keys(session, " ")
        check.until(f"{label}: space sets it going",
                    lambda: session.script("return Module._pagePaused()") == 0
                    and text_of(session, "pause") == "Pause")


def main():
    engine = engine_from_arguments(sys.argv)
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with Site(sys.argv[1]) as site:
        check_stirred(site, engine, sys.argv[2])
        check_scroll_and_blur(site, engine)
        check_replay_page(site, engine)
        check_reduced_motion(site, engine, sys.argv[2])


if __name__ == "__main__":
    run_checks(main, check)
