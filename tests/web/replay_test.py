#!/usr/bin/env python3
"""The replay page in a real headless Chromium: the shipped recorded session, named in the
address, plays to its end and shows the digest plivora-trace gives for it; a script that
cannot be read shows the trace tool's message with its line, and nothing plays; a trace named
off this site is refused; and a session recorded now in the native window (drags, a pause, a
resize, a restart) replays in the page, at 64 steps a frame, to the digest the recorder
printed. Every wait polls the page until a deadline; none sleeps for a fixed time.

usage: replay_test.py SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import os
import subprocess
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


def traced_digest(build, path):
    run = subprocess.run([os.path.join(build, "plivora-trace"), path], capture_output=True,
                         timeout=600)
    lines = run.stdout.decode().split()
    return " ".join(lines[-2:]) if run.returncode == 0 else None


def choose_file(session, path):
    session.driver.find_element("id", "file").send_keys(path)


def check_shipped_and_bad(site, site_dir, build):
    expected = traced_digest(build, os.path.join(site_dir, "sessions", "first.trace"))
    with BrowserSession(site.url + "replay.html?trace=sessions/first.trace") as session:
        state = wait_for_digest(session, "the shipped session")
        check(state["digest"] == expected,
              f"the shipped session's digest in the page is plivora-trace's: "
              f"{state['digest']!r} and {expected!r}")
        check(state["status"].startswith("live"), f"then it goes on live: {state['status']!r}")

        with tempfile.TemporaryDirectory() as scratch:
            bad = os.path.join(scratch, "bad.trace")
            with open(bad, "w") as out:
                out.write("step 1\nstepp 5\n")
            choose_file(session, bad)
            said = wait_for("the bad script's message",
                            lambda: page_state(session)["message"], 60)
        check(said == 'plivora-trace: bad.trace:2: unknown command "stepp 5"',
              f"a bad script shows the trace tool's message with its line: {said!r}")
        state = page_state(session)
        check(state["status"] == "No script yet" and not state["digest"],
              f"and nothing plays: {state}")


def check_refusals(site):
    for name in ("http://example.com/first.trace", "//example.com/first.trace",
                 "/\\example.com/first.trace", "https:first.trace"):
        with BrowserSession(site.url + "replay.html?trace=" + name) as session:
            said = wait_for(f"the refusal of {name}", lambda: page_state(session)["message"], 60)
            status = page_state(session)["status"]
        check(said.startswith("refused:") and status == "No script yet",
              f"?trace={name} is refused: {said!r}")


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
        check_shipped_and_bad(site, site_dir, build)
        check_refusals(site)
        check_round_trip(site, build)


if __name__ == "__main__":
    run_checks(main, check)
