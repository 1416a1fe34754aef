#!/usr/bin/env python3
"""A session recorded now in the native window (drags, a pause, a resize, a restart) replays
in the page in a real headless Chromium, at 64 steps a frame, to the digest the recorder
printed. The page's own checks, which need no window, are replay_page_test.py's. Every wait
polls the page until a deadline; none sleeps for a fixed time.

usage: replay_test.py SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "window"))
from browser import BrowserSession, Site  # noqa: E402
from record_test import record  # noqa: E402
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


def choose_file(session, path):
    session.driver.find_element("id", "file").send_keys(path)


def check_round_trip(site, build):
    with tempfile.TemporaryDirectory() as scratch:
        recording = os.path.join(scratch, "session.trace")
        recorded = record(build, recording)
        with BrowserSession(site.url + "replay.html") as session:
            wait_for("the page's program", lambda: session.script(
                "return typeof Module === 'object' && !!Module._replayState"), 60)
            choose_file(session, recording)
            for _ in range(6):  # 64 steps a frame
                session.driver.find_element("id", "faster").click()
            state = wait_for_digest(session, "the session recorded now")
            shown = session.script("return document.getElementById('speed').textContent")
    check(state["digest"] == recorded,
          f"a session recorded natively replays in the page to its digest: "
          f"{state['digest']!r} and {recorded!r}")
    check(shown == "64 steps a frame", f"the speed shows: {shown!r}")


def main():
    site_dir, build = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site:
        check_round_trip(site, build)


if __name__ == "__main__":
    run_checks(main, check)
