#!/usr/bin/env python3
"""The replay page's own checks, in a real headless browser: the shipped session named in the
address plays to the digest plivora-trace gives; its controls as a user works them, by key
and by button (pause, a single step while paused, the speed from 1 to 64 steps a frame, a
restart that forgets the old digest, what the script printed); scripts that cannot be read
show the trace tool's message and nothing plays; and every name in ?trace= that is not a path
on the same site is refused before anything is fetched. Every wait polls the page until a
generous deadline; a check that something stays still looks at it over 30 frames.

usage: replay_page_test.py SITE_DIRECTORY PLIVORA_TRACE"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))  # xsession
from browser import Site, open_browser, side_by_side  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from xsession import Checks, Failure, run_checks, wait_for  # noqa: E402

check = Checks()
PLAY_TIMEOUT = 900  # a slow machine plays a few thousand steps a minute at the least
STILL_FRAMES = 30  # how long something that must not change is watched


def page_state(session):
    return session.script(
        "const t = id => document.getElementById(id).textContent.trim();"
        "return {status: t('status'), digest: t('digest'), message: t('message'),"
        "        speed: t('speed'), pause: t('pause')};")


def wait_for_program(session):
    wait_for("the page's program", lambda: session.script(
        "return typeof Module === 'object' && !!Module._replayState"), 60)


def wait_for_state(session, what, predicate, timeout=60):
    def holds():
        state = page_state(session)
        return state if predicate(state) else None
    try:
        return wait_for(what, holds, timeout, interval=0.05)
    except Failure:
        raise Failure(f"timed out waiting for {what}: the page shows {page_state(session)}")


def wait_for_digest(session, what):
    def shown(state):
        if state["message"]:
            raise Failure(f"{what}: the page says {state['message']!r}")
        return bool(state["digest"])
    return wait_for_state(session, f"{what} to end with a digest", shown, PLAY_TIMEOUT)


def traced(tool, text):
    with tempfile.NamedTemporaryFile("w", suffix=".trace") as script:
        script.write(text)
        script.flush()
        run = subprocess.run([tool, script.name], capture_output=True, timeout=600)
    if run.returncode != 0:
        raise Failure(f"plivora-trace refused the script: {run.stderr!r}")
    return run.stdout.decode()


def choose_file(session, path):
    session.driver.find_element("id", "file").send_keys(path)


def press(session, key):
    """A key as the user types it, to the page rather than to the file chooser."""
    session.script("document.activeElement && document.activeElement.blur()")
    ActionChains(session.driver).send_keys(key).perform()


def click(session, button):
    session.driver.find_element("id", button).click()


def steps_shown(state):
    """The script's steps played, from a status such as 'step 12 of 6400, paused'."""
    words = state["status"].split()
    return int(words[1]) if words[:1] == ["step"] else None


def stays(session, what, predicate):
    """`predicate` holds now and still holds after the page has drawn STILL_FRAMES more
    frames, however long they take: for what must not change."""
    wait_for_state(session, what, predicate)
    session.wait_for_frames(session.frames() + STILL_FRAMES)
    state = page_state(session)
    check(predicate(state), f"{what}, and stays so: {state}")
    return state


def check_shipped(site, site_dir, tool):
    with open(os.path.join(site_dir, "sessions", "first.trace")) as text:
        shipped = text.read()
    expected = traced(tool, shipped).split("\n")[-2]
    steps = sum(int(line.split()[1]) for line in shipped.split("\n") if line.startswith("step "))
    with open_browser("chromium", site.url + "replay.html?trace=sessions/first.trace") as session:
        # At the page's own speed, a step a frame, for its first hundred steps; then at 64 a
        # frame to its end, for the same digest (a script ends at a step a frame in the faults
        # test's cases): thousands of frames fewer to draw.
        state = wait_for_state(session, "the shipped session to play at a step a frame",
                               lambda s: (steps_shown(s) or 0) >= 100)
        check(state["speed"] == "1 step a frame" and state["status"].endswith(f" of {steps}"),
              f"the shipped session named in the address plays at a step a frame: {state}")
        for _ in range(6):
            click(session, "faster")
        state = wait_for_digest(session, "the shipped session")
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
        wait_for_program(session)
        choose_file(session, path)
        wait_for_state(session, "the script to play", lambda s: steps_shown(s) is not None)

        # Paused, nothing plays; the mouse is not the script's until it has ended; '.' takes
        # exactly one step, whatever the speed; the button resumes.
        press(session, " ")
        state = stays(session, "space pauses", lambda s: s["status"].endswith(", paused"))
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
        stays(session, "'.' takes one step while paused, at 4 steps a frame too",
              lambda s: steps_shown(s) == held + 1 and s["status"].endswith(", paused")
              and s["speed"] == "4 steps a frame")
        click(session, "pause")
        wait_for_state(session, "the button resumes",
                       lambda s: not s["status"].endswith(", paused") and s["pause"] == "Pause")

        # The speed: doubled and halved by key and button, never beyond 1 and 64.
        for keys, speed in (("-", "2 steps a frame"), ("-", "1 step a frame"),
                            ("-", "1 step a frame"), ("+", "2 steps a frame"),
                            ("=", "4 steps a frame"), ("++++++", "64 steps a frame"),
                            ("+", "64 steps a frame"), ("-", "32 steps a frame")):
            for key in keys:
                press(session, key)
            stays(session, f"after {keys!r} the speed is {speed!r}",
                  lambda s, speed=speed: s["speed"] == speed)
        for button, speed in (("slower", "16 steps a frame"), ("faster", "32 steps a frame"),
                              ("faster", "64 steps a frame")):
            click(session, button)
            wait_for_state(session, f"the {button} button makes it {speed!r}",
                           lambda s, speed=speed: s["speed"] == speed)
        state = wait_for_digest(session, "the script played with a pause, drags and speeds")
        check(state["digest"] == expected,
              f"pauses, single steps, speeds and drags while it plays change nothing of the "
              f"script's state: {state['digest']!r} and {expected!r}")

        # From the start at 64 steps a frame, every frame ends on a multiple of 64 steps.
        press(session, "r")
        seen = set()

        def ended():
            state = page_state(session)
            if steps_shown(state) is not None:
                seen.add(steps_shown(state))
            return state if state["digest"] else None
        state = wait_for("the replay at 64 steps a frame to end", ended, PLAY_TIMEOUT, 0.02)
        check(seen and all(steps % 64 == 0 for steps in seen),
              f"at 64 steps a frame the steps shown are multiples of 64: {sorted(seen)[:12]}")
        check(state["digest"] == expected,
              f"the digest is plivora-trace's: {state['digest']!r} and {expected!r}")
        check(state["status"] == "live", f"then it goes on live: {state}")
        printed = session.script(
            "const link = document.getElementById('printed');"
            "if (link.hidden) return null;"
            "link.focus();"  # the download is made when it is asked for
            "return fetch(link.href).then(r => r.text());")
        check(printed is not None and printed.count(expected) >= 1,
              f"what the script printed is offered: {printed!r}")

        # Restarted while paused: the old digest goes at once and stays gone, the script is at
        # its start; resumed, it ends at the same digest again.
        press(session, " ")
        wait_for_state(session, "paused, live", lambda s: s["status"] == "live, paused")
        click(session, "restart")
        stays(session, "a restart forgets the digest and waits at the start",
              lambda s: s["digest"] == "" and s["status"] == "step 0 of 6400, paused")
        press(session, " ")
        state = wait_for_digest(session, "the replay after a restart")
        check(state["digest"] == expected, f"the restarted replay ends at the same digest: {state}")

        # A script chosen while paused plays from its start.
        press(session, " ")
        wait_for_state(session, "paused again", lambda s: s["status"] == "live, paused")
        again = os.path.join(scratch, "again.trace")
        with open(again, "w") as out:
            out.write(script)
        choose_file(session, again)
        wait_for_state(session, "a script chosen while paused to play from its start",
                       lambda s: s["digest"] == "" and steps_shown(s) is not None
                       and not s["status"].endswith(", paused") and s["pause"] == "Pause")


def check_unreadable(site, scratch):
    cases = (
        ("bad.trace", b"step 1\nstepp 5\n",
         'plivora-trace: "bad.trace":2: unknown command "stepp 5"'),
        ("binary.trace", b"step 1\n\0\n",
         'plivora-trace: "binary.trace" is not a trace script (binary data at byte 7)'),
        ("long.trace", b"step 1\n" + b"#" * 65537 + b"\n",
         'plivora-trace: "long.trace":2: line longer than 65536 bytes "' + "#" * 60 + '"...'),
    )
    with open_browser("chromium", site.url + "replay.html") as session:
        for name, content, message in cases:
            # Each over a script that plays, on a fresh page: the file chooser keeps no choice.
            session.driver.get(site.url + "replay.html?trace=sessions/first.trace")
            wait_for_state(session, "the shipped session to play",
                           lambda s: steps_shown(s) is not None)
            path = os.path.join(scratch, name)
            with open(path, "wb") as out:
                out.write(content)
            choose_file(session, path)
            state = wait_for_state(session, f"the message for {name}",
                                   lambda s: s["message"].startswith(f'plivora-trace: "{name}"'))
            check(state["message"] == message,
                  f"{name} shows the trace tool's message: {state['message']!r}")
            stays(session, f"and nothing plays after {name}",
                  lambda s: s["status"] == "No script yet" and not s["digest"])


def check_names(site):
    """What ?trace= may name: a path on this site, nothing that resolves anywhere else, and a
    name no URL parser turns into another host once it has dropped blanks and tabs."""
    off_site = (
        "http://example.com/first.trace", "https:first.trace", "//example.com/first.trace",
        "/\\example.com/first.trace", "%5C%5Cexample.com/x", "%20//example.com/x",
        "%09//example.com/x", "/%09/example.com/x", "/%0A/example.com/x", "%0D//example.com/x",
        "javascript:alert(1)", "data:text/plain,step%201",
        "http:sessions/first.trace",  # this site's own scheme, yet no path
    )
    with open_browser("chromium", site.url + "replay.html") as session:
        for name in off_site:
            session.driver.get(site.url + "replay.html?trace=" + name)
            state = wait_for_state(session, f"the refusal of {name}",
                                   lambda s: bool(s["message"]))
            fetched = session.script(
                "return performance.getEntriesByType('resource').map(e => e.name)"
                ".filter(n => !n.startsWith(location.origin));")
            check(state["message"].startswith("refused: ") and state["message"].endswith(
                " is not a path on this site") and state["status"] == "No script yet"
                and fetched == [],
                  f"?trace={name} is refused and nothing off the site is fetched: {state}, "
                  f"{fetched}")
        for name in ("sessions/first.trace", "./sessions/first.trace", "/sessions/first.trace",
                     "sessions/../sessions/first.trace"):
            session.driver.get(site.url + "replay.html?trace=" + name)
            state = wait_for_state(session, f"{name} to play",
                                   lambda s: steps_shown(s) is not None or bool(s["message"]))
            check(not state["message"], f"?trace={name} plays: {state}")
        session.driver.get(site.url + "replay.html?trace=missing.trace")
        state = wait_for_state(session, "the missing file's message",
                               lambda s: bool(s["message"]))
        check(state["message"].startswith('cannot read "missing.trace": 404'),
              f"a missing file is said: {state['message']!r}")


def main():
    site_dir, tool = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        def controls():
            check_names(site)
            check_unreadable(site, scratch)
            check_controls(site, tool, scratch)
        # The shipped session plays at the page's speed, a step a frame, in a browser of its
        # own while the other checks run.
        side_by_side(lambda: check_shipped(site, site_dir, tool), controls)


if __name__ == "__main__":
    run_checks(main, check)
