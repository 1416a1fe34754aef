#!/usr/bin/env python3
"""The replay page in a real browser engine: the shipped recorded session, named in the
address, plays to its end and shows the digest plivora-trace gives for it; a script that
cannot be read shows the trace tool's message with its line, and nothing plays; a trace named
off this site is refused. With --recorded instead (Chromium): a session recorded now in the
native window (drags, a pause, a resize, a restart) replays in the page, at 64 steps a frame,
to the digest the recorder printed. Every wait polls the page until a deadline; none sleeps
for a fixed time.

usage: replay_test.py [--engine chromium|firefox|webkit | --recorded] SITE_DIRECTORY
                      NATIVE_BUILD_DIRECTORY"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "window"))  # record_test
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))  # xsession
from browser import Site, engine_from_arguments, open_browser, side_by_side  # noqa: E402
from xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()
PLAY_TIMEOUT = 900  # a slow machine plays a few thousand steps a minute at the least


def page_state(session):
    return session.script(
        "const t = id => document.getElementById(id).textContent.trim();"
        "return {status: t('status'), digest: t('digest'), message: t('message')};")


def wait_for_digest(session, what):
    def shown():
        state = page_state(session)
        if state["message"]:
            raise AssertionError(f"{what}: the page says {state['message']!r}")
        return state if state["digest"] else None
    return wait_for(f"{what} to end with a digest", shown, PLAY_TIMEOUT, interval=0.5)


def traced_digest(build, path):
    run = subprocess.run([os.path.join(build, "plivora-trace"), path], capture_output=True,
                         timeout=600)
    lines = run.stdout.decode().split()
    return " ".join(lines[-2:]) if run.returncode == 0 else None


def wait_for_state(session, what, expected, timeout=120):
    """Polls until the page's status, digest and message are `expected` (None: any)."""
    def shown():
        state = page_state(session)
        return state if all(want is None or state[key] == want
                             for key, want in expected.items()) else None
    try:
        return wait_for(what, shown, timeout, interval=0.2)
    except Exception as failure:
        raise type(failure)(f"{failure}; the page shows {page_state(session)}") from None


def stays(session, what, expected, frames=30):
    """The state holds while the page draws `frames` more frames: nothing starts to play."""
    start = session.frames()
    session.wait_for_frames(start + frames)
    state = page_state(session)
    return state if all(state[key] == want for key, want in expected.items()) else None


def check_shipped_and_bad(site, site_dir, build, engine):
    expected = traced_digest(build, os.path.join(site_dir, "sessions", "first.trace"))
    with open_browser(engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        label = session.label
        # 64 steps a frame: the same digest, and no engine's frame rate makes the wait long
        # (web-replay-page plays it at the page's own speed).
        wait_for("the page's program", lambda: session.script(
            "return typeof Module === 'object' && !!Module._replayState"), 120)
        session.script("for (let k = 0; k < 6; k++) document.getElementById('faster').click()")
        state = wait_for_digest(session, f"{label}: the shipped session")
        check(state["digest"] == expected,
              f"{label}: the shipped session's digest in the page is plivora-trace's: "
              f"{state['digest']!r} and {expected!r}")
        state = wait_for_state(session, f"{label}: the shipped session going on live",
                               {"status": "live"})
        check(state["digest"] == expected, f"{label}: then it goes on live: {state}")

        with tempfile.TemporaryDirectory() as scratch:
            bad = os.path.join(scratch, "bad.trace")
            with open(bad, "w") as out:
                out.write("step 1\nstepp 5\n")
            session.choose_file("file", bad)
            said = 'plivora-trace: "bad.trace":2: unknown command "stepp 5"'
            nothing = {"status": "No script yet", "digest": "", "message": said}
            state = wait_for_state(session, f"{label}: the bad script's message", nothing)
        check(state["message"] == said,
              f"{label}: a bad script shows the trace tool's message with its line: "
              f"{state['message']!r}")
        state = stays(session, "nothing playing", nothing)
        check(state is not None, f"{label}: and nothing plays, frames later: "
                                 f"{page_state(session)}")


def check_refusals(site, engine):
    names = ("http://example.com/first.trace", "//example.com/first.trace",
             "/\\example.com/first.trace", "https:first.trace")
    with open_browser(engine, site.url + "replay.html") as session:
        for name in names:
            session.goto(site.url + "replay.html?trace=" + name)
            state = wait_for(f"the refusal of {name}",
                             lambda: page_state(session)["message"] and page_state(session), 60)
            check(state["message"].startswith("refused:") and state["status"] == "No script yet",
                  f"{session.label}: ?trace={name} is refused: {state['message']!r}")


def check_round_trip(site, build):
    from record_test import record  # the native window, only for this check
    with tempfile.TemporaryDirectory() as scratch:
        recording = os.path.join(scratch, "session.trace")
        recorded = record(build, recording)
        with open_browser("chromium", site.url + "replay.html") as session:
            wait_for("the page's program", lambda: session.script(
                "return typeof Module === 'object' && !!Module._replayState"), 60)
            session.choose_file("file", recording)
            for _ in range(6):  # 64 steps a frame
                session.driver.find_element("id", "faster").click()
            # The click writes the speed at once, not on the next frame.
            speed = session.script("return document.getElementById('speed').textContent")
            check(speed == "64 steps a frame", f"the speed shows at once: {speed!r}")
            state = wait_for_digest(session, "the session recorded now")
    check(state["digest"] == recorded,
          f"a session recorded natively replays in the page to its digest: "
          f"{state['digest']!r} and {recorded!r}")


def main():
    recorded = "--recorded" in sys.argv
    if recorded:
        sys.argv.remove("--recorded")
    engine = engine_from_arguments(sys.argv)
    site_dir, build = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site:
        if recorded:
            check_round_trip(site, build)
        else:
            side_by_side(lambda: check_shipped_and_bad(site, site_dir, build, engine),
                         lambda: check_refusals(site, engine))


if __name__ == "__main__":
    run_checks(main, check)
