#!/usr/bin/env python3
"""Playing a script on the replay page, in a real browser engine: the shipped recorded session,
named in the address, plays at 64 steps a frame to the digest plivora-trace gives for it and
goes on live. In Chromium also: the shipped session at the page's own speed; the controls as a
user works them, by key and by button (pause, a single step while paused, the speed from 1 to
64 steps a frame, a restart that forgets the old digest, what the script printed).
With --recorded instead (Chromium and the native window): a session recorded now with
plivora-record (drags, a pause, a resize, a restart) replays in the page, at 64 steps a frame,
to the digest the recorder printed. Every wait polls the page until a deadline; none sleeps
for a fixed time; a check that something stays still looks at it over 30 frames.

usage: playing_test.py [--engine chromium|firefox|webkit | --recorded] SITE_DIRECTORY
                       NATIVE_BUILD_DIRECTORY"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kit.browser import (Site, engine_from_arguments, flag_from_arguments,  # noqa: E402
                         open_browser, side_by_side)
from kit.pages import PLAY_TIMEOUT, ReplayPage, click, steps_shown, type_key  # noqa: E402
from kit.trace import traced, traced_digest, traced_last  # noqa: E402
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()


def press(session, key):
    """A key as the user types it, to the page rather than to the file chooser."""
    session.script("document.activeElement && document.activeElement.blur()")
    type_key(session, key)


def stays(page, what, predicate):
    state = page.stays(what, predicate)
    check(state, f"{what}, and stays so: {page.state()}")
    return state


def check_shipped(site, site_dir, build, engine):
    expected = traced_digest(os.path.join(build, "plivora-trace"),
                             os.path.join(site_dir, "sessions", "first.trace"))
    with open_browser(engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        page, label = ReplayPage(session), session.label
        # 64 steps a frame: the same digest, and no engine's frame rate makes the wait long
        # (Chromium plays it at the page's own speed as well).
        page.wait_for_program(120)
        session.script("for (let k = 0; k < 6; k++) document.getElementById('faster').click()")
        check.until(lambda speed: f"{label}: the clicks make it 64 steps a frame: {speed!r}",
                    lambda: session.script("return document.getElementById('speed').textContent"),
                    lambda speed: speed == "64 steps a frame")
        state = page.wait_for_digest(f"{label}: the shipped session", interval=0.5)
        check(state["digest"] == expected,
              f"{label}: the shipped session's digest in the page is plivora-trace's: "
              f"{state['digest']!r} and {expected!r}")
        state = page.wait_for_state(f"{label}: the shipped session going on live",
                                    {"status": "live"}, 120, 0.2)
        check(state["digest"] == expected, f"{label}: then it goes on live: {state}")


def check_shipped_at_page_speed(site, site_dir, tool):
    with open(os.path.join(site_dir, "sessions", "first.trace")) as text:
        shipped = text.read()
    expected = traced_last(tool, shipped)
    steps = sum(int(line.split()[1]) for line in shipped.split("\n") if line.startswith("step "))
    with open_browser("chromium", site.url + "replay.html?trace=sessions/first.trace") as session:
        page = ReplayPage(session)
        # At the page's own speed, a step a frame, for its first hundred steps; then at 64 a
        # frame to its end, for the same digest (a script ends at a step a frame in the faults
        # test's cases): thousands of frames fewer to draw.
        state = page.wait_for_state("the shipped session to play at a step a frame",
                                    lambda s: (steps_shown(s) or 0) >= 100, PLAY_TIMEOUT)
        check(state["speed"] == "1 step a frame" and state["status"].endswith(f" of {steps}"),
              f"the shipped session named in the address plays at a step a frame: {state}")
        for _ in range(6):
            click(session, "faster")
        state = page.wait_for_digest("the shipped session")
        check(state["digest"] == expected,
              f"the shipped session's digest in the page is plivora-trace's: "
              f"{state['digest']!r} and {expected!r}")
        check(state["status"].startswith("live"), f"then it goes on live: {state['status']!r}")


def check_controls(site, tool, scratch):
    script = "button 0 0\nmotion 300 380\nstep 6400\ndigest\n"  # 100 frames at 64 a frame
    expected = traced(tool, script).strip()
    path = os.path.join(scratch, "controls.trace")
    with open(path, "w") as out:
        out.write(script)
    with open_browser("chromium", site.url + "replay.html") as session:
        page = ReplayPage(session)
        page.wait_for_program()
        session.choose_file("file", path)
        page.wait_for_state("the script to play", lambda s: steps_shown(s) is not None)

        # Paused, nothing plays; the mouse is not the script's until it has ended; '.' takes
        # exactly one step, whatever the speed; the button resumes.
        press(session, " ")
        state = stays(page, "space pauses", lambda s: s["status"].endswith(", paused"))
        check(state["pause"] == "Resume", f"the pause button offers to resume: {state}")
        for button in (1, 3):
            session.hold(button, 250, 400)
            for x, y in ((300, 420), (350, 440), (200, 460)):
                session.move(x, y)
            session.release(button)
        press(session, "+")
        press(session, "+")
        held = steps_shown(state)
        press(session, ".")
        stays(page, "'.' takes one step while paused, at 4 steps a frame too",
              lambda s: steps_shown(s) == held + 1 and s["status"].endswith(", paused")
              and s["speed"] == "4 steps a frame")
        click(session, "pause")
        page.wait_for_state("the button resumes",
                            lambda s: not s["status"].endswith(", paused")
                            and s["pause"] == "Pause")

        # The speed: doubled and halved by key and button, never beyond 1 and 64.
        for keys, speed in (("-", "2 steps a frame"), ("-", "1 step a frame"),
                            ("-", "1 step a frame"), ("+", "2 steps a frame"),
                            ("=", "4 steps a frame"), ("++++++", "64 steps a frame"),
                            ("+", "64 steps a frame"), ("-", "32 steps a frame")):
            for key in keys:
                press(session, key)
            stays(page, f"after {keys!r} the speed is {speed!r}",
                  lambda s, speed=speed: s["speed"] == speed)
        for button, speed in (("slower", "16 steps a frame"), ("faster", "32 steps a frame"),
                              ("faster", "64 steps a frame")):
            click(session, button)
            page.wait_for_state(f"the {button} button makes it {speed!r}",
                                lambda s, speed=speed: s["speed"] == speed)
        state = page.wait_for_digest("the script played with a pause, drags and speeds")
        check(state["digest"] == expected,
              f"pauses, single steps, speeds and drags while it plays change nothing of the "
              f"script's state: {state['digest']!r} and {expected!r}")

        # From the start at 64 steps a frame, every frame ends on a multiple of 64 steps.
        press(session, "r")
        seen = set()

        def ended():
            state = page.state()
            if steps_shown(state) is not None:
                seen.add(steps_shown(state))
            return state if state["digest"] else None
        state = wait_for("the replay at 64 steps a frame to end", ended, PLAY_TIMEOUT, 0.02)
        check(seen and all(steps % 64 == 0 for steps in seen),
              f"at 64 steps a frame the steps shown are multiples of 64: {sorted(seen)[:12]}")
        check(state["digest"] == expected,
              f"the digest is plivora-trace's: {state['digest']!r} and {expected!r}")
        check(state["status"] == "live", f"then it goes on live: {state}")
        check.until(lambda printed: f"what the script printed is offered: {printed!r}",
                    lambda: session.script(
                        "const link = document.getElementById('printed');"
                        "if (link.hidden) return null;"
                        "link.focus();"  # the download is made when it is asked for
                        "return fetch(link.href).then(r => r.text());"),
                    lambda printed: printed is not None and printed.count(expected) >= 1)

        # Restarted while paused: the old digest goes at once and stays gone, the script is at
        # its start; resumed, it ends at the same digest again.
        press(session, " ")
        page.wait_for_state("paused, live", lambda s: s["status"] == "live, paused")
        click(session, "restart")
        stays(page, "a restart forgets the digest and waits at the start",
              lambda s: s["digest"] == "" and s["status"] == "step 0 of 6400, paused")
        press(session, " ")
        state = page.wait_for_digest("the replay after a restart")
        check(state["digest"] == expected, f"the restarted replay ends at the same digest: {state}")

        # A script chosen while paused plays from its start.
        press(session, " ")
        page.wait_for_state("paused again", lambda s: s["status"] == "live, paused")
        again = os.path.join(scratch, "again.trace")
        with open(again, "w") as out:
            out.write(script)
        session.choose_file("file", again)
        page.wait_for_state("a script chosen while paused to play from its start",
                            lambda s: s["digest"] == "" and steps_shown(s) is not None
                            and not s["status"].endswith(", paused") and s["pause"] == "Pause")


def check_round_trip(site, build):
    from kit.companions import record  # the native window, only for this check
    with tempfile.TemporaryDirectory() as scratch:
        recording = os.path.join(scratch, "session.trace")
        recorded = record(check, build, recording)
        with open_browser("chromium", site.url + "replay.html") as session:
            page = ReplayPage(session)
            page.wait_for_program()
            session.choose_file("file", recording)
            for _ in range(6):  # 64 steps a frame
                session.driver.find_element("id", "faster").click()
            # The click writes the speed at once, not on the next frame.
            speed = session.script("return document.getElementById('speed').textContent")
            check(speed == "64 steps a frame",  # read once: that it shows at once is the check
                  f"the speed shows at once: {speed!r}")
            state = page.wait_for_digest("the session recorded now", interval=0.5)
    check(state["digest"] == recorded,
          f"a session recorded natively replays in the page to its digest: "
          f"{state['digest']!r} and {recorded!r}")


def main():
    recorded = flag_from_arguments(sys.argv, "--recorded")
    engine = engine_from_arguments(sys.argv)
    site_dir, build = sys.argv[1], sys.argv[2]
    tool = os.path.join(build, "plivora-trace")
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        if recorded:
            return check_round_trip(site, build)
        # Each in a browser of its own, side by side.
        side_by_side(lambda: check_shipped(site, site_dir, build, engine),
                     *([lambda: check_controls(site, tool, scratch),
                        lambda: check_shipped_at_page_speed(site, site_dir, tool)]
                       if engine == "chromium" else []))


if __name__ == "__main__":
    run_checks(main, check)
