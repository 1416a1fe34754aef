#!/usr/bin/env python3
"""When the pages draw, in the engine named: at most once an animation frame, and only when
what they show has changed. The live page running draws at most once a frame; paused it draws
nothing while the frames go by, and a restart or a resize of its canvas is drawn once. The
replay page playing draws at most once a frame, paused nothing, and a step taken with '.' is
drawn once; with no script it draws nothing after its first frame. An embed scrolled out of its
host page's view draws nothing, and draws again once back in view.

window.plivoraFrames counts the frames drawn, window.plivoraTicks the animation frames seen;
every wait is for animation frames or polls until a generous deadline, never a fixed time.

usage: drawing_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kit.browser import Site, engine_from_arguments, open_browser, side_by_side  # noqa: E402
from kit.pages import STILL_FRAMES, LivePage, ReplayPage  # noqa: E402
from kit.xsession import PARTICLE, Checks, run_checks, wait_for  # noqa: E402

check = Checks()
COUNTS = "return [window.plivoraFrames || 0, window.plivoraTicks || 0];"
WATCHED = 60  # animation frames over which a running page's drawings are counted


def key(session, name):
    session.script("document.dispatchEvent(new KeyboardEvent('keydown',"
                   " {key: arguments[0], bubbles: true, cancelable: true}));", name)


def once_a_frame(session, label):
    """Over WATCHED animation frames the page draws, and no more often than they come (both
    counts read in one call, so that none moves between them)."""
    frames, ticks = session.script(COUNTS)
    session.wait_for_ticks(ticks + WATCHED)
    later, ticks_later = session.script(COUNTS)
    check(0 < later - frames <= ticks_later - ticks,
          # read once: two counts, each pair read at one instant, WATCHED frames apart
          f"{label}: running, it draws at most once an animation frame: {later - frames} "
          f"drawings in {ticks_later - ticks} frames")


def drawings_after(session, act=None):
    """The drawings made once `act` is done and STILL_FRAMES animation frames have gone by,
    counted from a moment when no drawing asked for earlier is still to come."""
    session.wait_for_ticks(session.ticks() + 3)  # one asked for before is drawn by then
    frames = session.frames()
    if act:
        act()
    session.wait_for_ticks(session.ticks() + STILL_FRAMES)
    return session.frames() - frames


def resize(session, width, height):
    """The canvas's backing store resized as full screen resizes it (live_controls.js)."""
    session.script("const c = document.getElementById('canvas');"
                   "c.width = arguments[0]; c.height = arguments[1];"
                   "Module.ctx.viewport(0, 0, c.width, c.height);", width, height)


def still_then_once(session, label, pressed, what):
    """Paused, the page draws nothing; the key `pressed` then asks for one drawing, and gets it."""
    drawn = drawings_after(session)
    check(drawn == 0,  # read once: a negative, STILL_FRAMES animation frames on
          f"{label}: paused, it draws nothing in {STILL_FRAMES} frames: {drawn} drawings")
    drawn = drawings_after(session, lambda: key(session, pressed))
    check(drawn == 1,  # read once: the key's drawing, and STILL_FRAMES frames on
          f"{label}: paused, {what} is drawn once: {drawn} drawings")


def check_live(site, engine):
    with open_browser(engine, site.url) as session:
        LivePage(session).wait_for_program()
        label = f"{session.label} live page"
        once_a_frame(session, label)
        key(session, " ")
        wait_for("the page paused", lambda: session.script("return Module._pagePaused() === 1"),
                 60)
        still_then_once(session, label, "r", "a restart")
        size = session.script("const c = document.getElementById('canvas');"
                              "return [c.width, c.height];")
        for width, height in ((size[0] // 2, size[1] // 2), size):
            drawn = drawings_after(session, lambda w=width, h=height: resize(session, w, h))
            check(drawn == 1,  # read once: the resize's drawing, and STILL_FRAMES frames on
                  f"{label}: paused, the canvas resized to {width} x {height} is drawn once: "
                  f"{drawn} drawings")
            check.until(lambda pixels, w=width: f"{label}: and shows the liquid at {w} pixels "
                                                 f"wide: {pixels} particle pixels",
                        lambda: session.screenshot().count(PARTICLE),
                        lambda pixels: pixels > 3000)
        key(session, " ")
        wait_for("the page resumed", lambda: session.script("return Module._pagePaused() === 0"),
                 60)
        once_a_frame(session, label + " resumed")


def check_replay(site, engine):
    with open_browser(engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        page, label = ReplayPage(session), f"{session.label} replay page"
        page.wait_for_program()
        page.wait_for_state("the session playing", lambda s: s["status"].startswith("step "))
        once_a_frame(session, label)
        key(session, " ")
        page.wait_for_state("paused", lambda s: s["status"].endswith(", paused"))
        still_then_once(session, label, ".", "a step taken with '.'")
        key(session, " ")
        page.wait_for_state("playing again", lambda s: not s["status"].endswith(", paused"))
        once_a_frame(session, label + " resumed")

        session.goto(site.url + "replay.html")
        page.wait_for_program()
        drawn = drawings_after(session)
        check(drawn == 0,  # read once: a negative, STILL_FRAMES animation frames on
              f"{label}: with no script, nothing is drawn after the first frame: {drawn} "
              "drawings")


HOST = """<!doctype html><meta charset="utf-8"><title>A page with Plivora in it</title>
<link rel="icon" href="data:,">
<iframe id="plivora" src="{src}" width="500" height="500" style="border:0"></iframe>
<div style="height: 4000px"></div>
<script>
  window.hostTicks = 0;
  (function tick() {{ hostTicks++; requestAnimationFrame(tick); }})();
</script>
"""


def check_embed(site, engine, scratch):
    """The embed, playing its session again and again, in another site's page."""
    with open(os.path.join(scratch, "host.html"), "w") as out:
        out.write(HOST.format(src=site.url + "replay.html?embed&trace=sessions/first.trace"))
    with Site(scratch) as host, open_browser(engine, "about:blank") as session:
        session.goto(host.url.replace("127.0.0.1", "localhost") + "host.html")
        label = f"{session.label} embed"

        def inside(source):
            return session.frame_script("#plivora", source)

        def host_frames(count):
            start = session.script("return hostTicks")
            wait_for(f"{count} of the host's frames",
                     lambda: session.script("return hostTicks") >= start + count, 120)

        def drawn():
            return inside("return window.plivoraFrames || 0")
        wait_for(f"{label}: playing", lambda: inside(
            "return typeof Module === 'object' && window.plivoraFrames > 0 &&"  # it runs
            " JSON.parse(Module.UTF8ToString(Module._replayState())).stepsPlayed > 0"), 120)
        before = drawn()
        check.until(f"{label}: in view, it draws", drawn, lambda now: now > before)
        session.script("window.scrollTo(0, 2000)")
        wait_for(f"{label}: scrolled out of view", lambda: session.script(
            "return document.getElementById('plivora').getBoundingClientRect().bottom < 0"), 60)
        host_frames(3)  # a drawing begun before the scroll is done by then
        away = drawn()
        host_frames(STILL_FRAMES)
        later = drawn()
        check(later == away,  # read once: a negative, STILL_FRAMES of the host's frames on
              f"{label}: scrolled out of view, it draws nothing: {later - away} drawings")
        session.script("window.scrollTo(0, 0)")
        check.until(f"{label}: back in view, it draws again", drawn, lambda now: now > later)


def main():
    engine = engine_from_arguments(sys.argv)
    with Site(sys.argv[1]) as site, tempfile.TemporaryDirectory() as scratch:
        side_by_side(lambda: check_live(site, engine),
                     lambda: check_replay(site, engine),
                     lambda: check_embed(site, engine, scratch))


if __name__ == "__main__":
    run_checks(main, check)
