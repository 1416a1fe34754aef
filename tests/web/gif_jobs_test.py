#!/usr/bin/env python3
"""How the replay page's GIF jobs end, and what they show on the way, in one real browser engine.

Every job ends in words: none is left showing the same frame for ever.
- Out of memory: a session whose step 3001 follows 20,000 particles added on one point (200
  million pairs). The page paused before that step, a GIF of steps 2995 to 3001 ends with
  "out of memory making the GIF", naming the line, twice in a row, and no page process of the
  browser ever holds more than 2 GiB (the waits fail as soon as one has). After each the page
  processes give the memory back (WebKit once memory is wanted, as the next job would want it):
  a player the page kept would stay. Then the next GIF is made.
- A changed session: Make pressed and, at once, a shorter session chosen: the GIF is of the
  session as it was when Make was pressed, its frames and its digest at the span's last step
  plivora-trace's, while the page goes on with the new one.
- The skip to a span's first step: spans that start past step 1,000,000, up to the last step a
  script can hold, are refused in words before any work; one that starts at 1,000,000 shows
  "skipping to step 1000000: N %" rising, on the bar too, and the time left; Cancel ends it.
- Progress and size: a GIF at half size of steps 101 to 1600 of 2,000 particles stirred (far
  more motion than the shipped session's): the bar measures the frames made against the span's
  1500 frames, not against its last step; once half are made, the size the page foretells is
  within a quarter of the GIF's.

Every wait polls the page until a generous deadline; a job whose words stay the same for two
minutes while it is under way is stuck, and fails then. The parts run side by side, each in a
browser of its own, so that what the memory check measures is its own page's.

usage: gif_jobs_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import io
import math
import os
import re
import sys
import tempfile
import time

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser, side_by_side  # noqa: E402
from kit.gif_file import CROP, basin, first_steps, gif_comment, script_digest  # noqa: E402
from kit.memory import page_processes  # noqa: E402
from kit.pages import PLAY_TIMEOUT, ReplayPage, steps_shown  # noqa: E402
from kit.pages import gif_fields as fields  # noqa: E402
from kit.xsession import Checks, Failure, run_checks, wait_for  # noqa: E402

check = Checks()
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"  # the replay page's record
STUCK_S = 120            # a job under way whose words stay the same this long is stuck
MOST_MIB = 2048          # what no page process may hold while the crowd's GIFs are made
CROWDS = 2               # the crowd's GIFs in one page: the second where the first's memory was
# Memory wanted, as the next job's player would: a WebAssembly memory of 2 GiB, never touched
# (so never resident) and dropped at once. WebKit collects a removed frame only when memory is
# next wanted, at a time of its own; asked for again and again, it takes the player's back
# within seconds (0.5 to 7 s, six crowds in a row), unless the page still holds the player.
WANT_MEMORY = "new WebAssembly.Memory({initial: 32768}); return 0"
GIVEN_BACK_MIB = 256     # over what it held before: the memory is given back
LATEST_START = 1000000   # the latest first step the page takes
FIRST = os.path.normpath(os.path.join(here, "..", "..", "docs", "sessions", "first.trace"))
MEGABYTES = {"kB": 1e3, "MB": 1e6}


def write(scratch, name, text):
    path = os.path.join(scratch, name)
    with open(path, "w") as out:
        out.write(text)
    return path


def panel(session):
    """The GIF panel in one read: its words, its bar (value None while it shows no share), the
    frames on the page (the player's), whether a job is under way, and the last GIF made."""
    return session.script(
        "const e = id => document.getElementById(id), bar = e('gif-progress');"
        "return {about: e('gif-about').textContent.trim(),"
        " message: e('gif-message').textContent.trim(),"
        " max: bar.max, value: bar.hasAttribute('value') ? bar.value : null, shown: !bar.hidden,"
        " busy: !e('gif-cancel').hidden, frames: document.querySelectorAll('iframe').length,"
        " offered: !e('gif-make').disabled,"
        " made: window.plivoraGif ? {name: plivoraGif.name, digest: plivoraGif.digest,"
        "  size: plivoraGif.bytes.length} : null};")


def resident_mib(session):
    """The largest resident size now of the browser's page processes, in MiB."""
    largest = 0
    for pid in page_processes(session):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        largest = max(largest, int(line.split()[1]) // 1024)
        except OSError:
            continue
    return largest


def bounded_resident(session, engine, what):
    """resident_mib, once no page process has held more than MOST_MIB; fails at once when one
    has."""
    peak = max(page_processes(session).values())
    if peak > MOST_MIB:
        raise Failure(f"{engine}: {what}: a page process has held {peak} MiB, over {MOST_MIB}")
    return resident_mib(session)


def wait_for_job(session, engine, what, most_mib=None):
    """The panel once its job is over: made, or its words said and nothing under way. Fails
    when the job's words stay the same for STUCK_S while it is under way, and with `most_mib`
    as soon as a page process has held more than that many MiB."""
    seen, since = None, time.monotonic()
    while True:
        state = panel(session)
        if most_mib is not None:
            peak = max(page_processes(session).values())
            if peak > most_mib:
                raise Failure(f"{engine}: {what}: a page process has held {peak} MiB, over "
                              f"{most_mib}, while the panel shows {state}")
        if not state["busy"] and (state["message"] or state["made"]):
            return state
        now = (state["about"], state["message"], state["value"])
        if now != seen:
            seen, since = now, time.monotonic()
        elif time.monotonic() - since > STUCK_S:
            raise Failure(f"{engine}: {what}: stuck for {STUCK_S} s at {state}")
        time.sleep(0.1)


def wait_until_offered(session):
    wait_for("Make a GIF to be offered", lambda: session.script(
        "return !document.getElementById('gif-make').disabled"), PLAY_TIMEOUT)


def make(session):
    session.script("document.getElementById('gif-make').click()")


def check_out_of_memory(site, scratch, engine, figures):
    crowd = write(scratch, "crowd.trace",
                  "step 3000\nreset\n" + "add 50 50 50 50\n" * 20000 + "step 5\n")
    with open_browser(engine, site.url + "replay.html") as session:
        page = ReplayPage(session)
        page.wait_for_program()
        session.choose_file("file", crowd)
        wait_until_offered(session)
        # The page's own program is kept from the crowd: only the GIF's player meets it.
        session.script("document.getElementById('pause').click()")
        state = check.until(lambda s: f"{engine}: the page paused before the crowd: {s}",
                            page.state, lambda s: s["pause"] == "Resume"
                            and (steps_shown(s) or 0) < 2995)
        before = resident_mib(session)
        words = ("out of memory making the GIF: past step 3000, the session's store outgrows "
                 "the 1 GiB its player may hold (plivora-trace: out of memory at line 20003)")
        for k in range(1, CROWDS + 1):
            what = f"the crowd's GIF, {k} of {CROWDS}"
            fields(session, **{"from": 2995, "to": 3001, "half": False})
            wait_until_offered(session)
            started = time.monotonic()
            make(session)
            state = wait_for_job(session, engine, what, most_mib=MOST_MIB)
            said_s = time.monotonic() - started
            peak = max(page_processes(session).values())
            check(state["message"] == words and state["frames"] == 0 and not state["made"],
                  # read once: the job is over (waited for), and nothing starts another
                  f"{engine}: {what} ends in words, its player gone: {state}")
            figures.append(f"{engine}: {what}: out of memory said {said_s:.1f} s after Make, "
                           f"page processes' peak {peak} MiB, {before} MiB before the first")
            # The tab gives the player's memory back: Chromium and Firefox of themselves,
            # WebKit once memory is wanted (the page's own want is not always enough there).
            def now():
                if engine == "webkit":
                    session.script(WANT_MEMORY)
                return bounded_resident(session, engine, f"after {what}")
            released = check.until(
                lambda mib: f"{engine}: the page processes give {what}'s player's memory back: "
                            f"{mib} MiB now, {before} MiB before the first",
                now, lambda mib: mib <= before + GIVEN_BACK_MIB, interval=0.2)
            figures.append(f"{engine}: {released} MiB once given back")
        fields(session, **{"from": 1, "to": 10})
        wait_until_offered(session)
        make(session)
        state = wait_for_job(session, engine, "the GIF after the crowd's", most_mib=MOST_MIB)
        check(state["made"] and state["message"].startswith("made: 10 frames, "),
              # read once: the job is over (waited for)
              f"{engine}: the next GIF is made: {state}")


# Make pressed, and in the same moment another session chosen, as its file button would.
MAKE_THEN_CHOOSE = """
const [text] = arguments;
document.getElementById('gif-make').click();
const chosen = new DataTransfer();
chosen.items.add(new File([text], 'shorter.trace', {type: 'text/plain'}));
const input = document.getElementById('file');
input.files = chosen.files;
input.dispatchEvent(new Event('change'));
"""


def check_changed_session(site, build, engine):
    steps, shorter = 120, 50
    with open_browser(engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        wait_until_offered(session)
        fields(session, **{"from": 1, "to": steps, "half": True})
        session.script(MAKE_THEN_CHOOSE, first_steps(FIRST, shorter))
        state = wait_for_job(session, engine, "the GIF of the session before the change")
        expected = script_digest(build, first_steps(FIRST, steps))
        made = state["made"] or {}
        check(made.get("digest") == expected and state["message"].startswith(
                  f"made: {steps} frames, ") and state["message"].endswith(expected),
              # read once: the job is over (waited for), and the GIF made is final
              f"{engine}: the GIF is of the session as it was when Make was pressed, to "
              f"{expected} at step {steps}: {state}")
        blob = bytes(session.script("return Array.from(plivoraGif.bytes)"))
        check(gif_comment(blob).endswith(expected),  # read once: the GIF made, final
              f"{engine}: its comment holds the digest at step {steps}")
        # Half size halves the crop both ways, and the basin's walls: the same part of the
        # picture, smaller.
        gif = Image.open(io.BytesIO(blob))
        half = basin((CROP[0] // 2, CROP[1] // 2), half=True)
        check(gif.size == half and gif.n_frames == steps,  # read once: the GIF made, final
              f"{engine}: a half-size GIF is {gif.n_frames} frames of {gif.size} "
              f"({steps} of {half})")
        check.until(lambda s: f"{engine}: the page goes on with the session chosen: {s}",
                    lambda: session.script("const s = " + STATE + ";"
                                           "return [s.loads, s.stepsInScript];"),
                    lambda s: s == [2, shorter])


def check_skip(site, scratch, engine):
    longest = write(scratch, "longest.trace", "step 4294967295\n")
    with open_browser(engine, site.url + "replay.html") as session:
        ReplayPage(session).wait_for_program()
        session.choose_file("file", longest)
        wait_until_offered(session)
        fields(session, **{"from": LATEST_START, "to": LATEST_START + 9, "half": True})
        make(session)
        skipping = re.compile(rf"^skipping to step {LATEST_START}: (\d+) %")
        shares = []

        def share(s):
            """The share the words say, when the bar shows the same share of the steps before
            the first; else None."""
            said = skipping.match(s["about"])
            if said and s["max"] == LATEST_START - 1 and s["value"] is not None and int(
                    said[1]) == math.floor(100 * s["value"] / s["max"]):
                return int(said[1])
            return None

        def rising(s):
            if s["made"] or not s["busy"] or s["about"].startswith("frame "):
                raise Failure(f"{engine}: the skip showed no share of its steps: {s}, "
                              f"shares seen {shares}")
            if share(s) is not None:
                shares.append(share(s))
            return len(set(shares)) >= 2 and shares[-1] > shares[0] and " left" in s["about"]
        check.until(lambda s: f"{engine}: the skip to step {LATEST_START} shows its share "
                              f"rising, and the time left: {shares}, {s['about']!r}",
                    lambda: panel(session), rising, timeout=PLAY_TIMEOUT)
        session.script("document.getElementById('gif-cancel').click()")
        state = wait_for_job(session, engine, "Cancel during the skip")
        check(state["message"] == "the GIF was cancelled" and state["frames"] == 0,
              # read once: the job is over (waited for)
              f"{engine}: Cancel ends the skip in words, its player gone: {state}")
        # A start past the latest, up to the last step a script can hold, is refused.
        late = "steps {} to {} start too late: a GIF starts by step 1000000"
        for start, end in ((LATEST_START + 1, LATEST_START + 100),
                           (4294967000, 4294967295)):
            fields(session, **{"from": start, "to": end, "half": True})
            words = late.format(start, end)
            check.until(lambda s: f"{engine}: the page says steps {start} to {end} start too "
                                  f"late: {s}",
                        lambda: panel(session), lambda s: words in s["about"])
            wait_until_offered(session)  # again, once the cancelled job's frame has gone
            make(session)
            # The click's own handler refuses, before it returns; work begun would show by now.
            session.wait_for_frames(session.frames() + 2, PLAY_TIMEOUT)
            state = panel(session)
            check(state["message"].startswith("refused: " + words) and not state["busy"]
                  # read once: said in the click's handler, and two frames on nothing has begun
                  and state["frames"] == 0,
                  f"{engine}: steps {start} to {end} are refused before any work: {state}")


def stirred_crowd():
    """2,000 particles, four times the block's, stirred round and round by a held left button
    for 2,000 steps: far more motion a frame than the shipped session has."""
    lines = ["reset"]
    lines += [f"add {10 + 2 * (k % 40)} {10 + 2 * (k // 40)} {10 + 2 * (k % 40)} "
              f"{10 + 2 * (k // 40)}" for k in range(2000)]
    lines += ["step 50", "motion 250 250", "button 0 0"]
    for k in range(500):
        turn = 2 * math.pi * k / 60
        lines += [f"motion {250 + round(150 * math.cos(turn))} "
                  f"{300 + round(120 * math.sin(turn))}", "step 4"]
    return "\n".join(lines) + "\n"


def megabytes(words):
    number, unit = words.split()
    return float(number) * MEGABYTES[unit]


def check_progress_and_size(site, scratch, engine):
    first, last = 101, 1600
    frames = last - first + 1
    with open_browser(engine, site.url + "replay.html") as session:
        ReplayPage(session).wait_for_program()
        session.choose_file("file", write(scratch, "stirred.trace", stirred_crowd()))
        wait_until_offered(session)
        fields(session, **{"from": first, "to": last, "half": True})
        guessed = check.until(lambda s: f"{engine}: before it starts, a guess: {s['about']!r}",
                              lambda: panel(session),
                              lambda s: s["about"].startswith(f"{frames} frames, "))["about"]
        make(session)
        encoding = re.compile(rf"^frame (\d+) of {frames}, ([\d.]+ [kM]B) so far, about "
                              r"([\d.]+ [kM]B) in all$")

        def halfway(s):
            said = encoding.match(s["about"])
            if not said and (s["made"] or not s["busy"]):
                raise Failure(f"{engine}: the GIF ended before half its frames were seen with "
                              f"its bar: {s}")
            # The bar measures the frames made against the frames in all, as the words do.
            return said and s["max"] == frames and s["value"] == int(said[1]) and int(
                said[1]) >= frames // 2
        halfway = check.until(lambda s: f"{engine}: the bar measures frames against {frames}: "
                                        f"{s['about']!r}, bar {s['value']} of {s['max']}",
                              lambda: panel(session), halfway, timeout=PLAY_TIMEOUT)
        foretold = megabytes(encoding.match(halfway["about"])[3])
        state = wait_for_job(session, engine, "the stirred session's GIF")
        made = state["made"] or {}
        size = made.get("size", 0)
        print(f"{engine}: {guessed!r}; at {halfway['about']!r}; made {size} bytes")
        check(state["message"].startswith(f"made: {frames} frames, ")
              # read once: the job is over (waited for), and the GIF made is final
              and abs(foretold - size) <= size / 4,
              f"{engine}: half way, the size foretold ({foretold:.0f} bytes) is within a "
              f"quarter of the GIF's ({size} bytes): {state}")


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, build = sys.argv[1], sys.argv[2]
    figures = []
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        # The out-of-memory case alone: its player takes a GiB or more, and its polls ask for
        # 2 GiB more, and on a machine busy with other tests a browser beside it was seen to
        # lose its page process.
        check_out_of_memory(site, scratch, engine, figures)
        side_by_side(lambda: (check_changed_session(site, build, engine),
                              check_progress_and_size(site, scratch, engine)),
                     lambda: check_skip(site, scratch, engine))
    print("\n".join(figures))


if __name__ == "__main__":
    run_checks(main, check)
