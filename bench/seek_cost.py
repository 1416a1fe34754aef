#!/usr/bin/python3
"""How long the replay page takes to seek, by the step it lands on, in a session of 36,000
steps (ten minutes at the page's pace), in each engine. A benchmark, not a test: it prints a
table and fails only when a browser or a page does not start.

  taskset -c 3 bench/seek_cost.py SITE [--engine chromium] [--engine firefox] [--engine webkit]
                                       [--rounds 3]

SITE is the built site (build/web/site). Run it under taskset to hold the browser to one core,
as the targets are stated for: its processes inherit the affinity. Each seek is made in the page
from the step furthest from it (the start or the end of the session, whichever is further), the
page paused, after a first seek to the end (given apart: it plays what the program has not
yet played ahead); the time is the program's seek alone, and then to the next frame drawn, the
picture landed. Each figure is the median of --rounds seeks. docs/performance.md keeps the
table.

Before it, the time after a load (--after-load only, to skip the table): the page opened anew
for each line, playing or paused at once, how long after its first frame the snapshots cover
the whole session (from then on every seek is as quick as the table's), and the frames drawn
a second meanwhile and in the two seconds after; and the first seek to the end made straight
after the load and the pause, timed until the picture has landed, with the longest wait between
two animation frames meanwhile (the page's answer to a key or a click is no quicker).
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.browser import Site, open_browser  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import ReplayPage  # noqa: E402
from kit.xsession import Failure, wait_for  # noqa: E402

LENGTH = 36000
# A stir every ten seconds, so that the liquid moves all through and no stretch is at rest.
SESSION = "".join(f"button 0 0\nmotion {200 + k % 5 * 30} {380 + k % 3 * 20}\nstep 60\n"
                  f"motion {300 - k % 4 * 25} 420\nstep 60\nbutton 0 1\nstep 480\n"
                  for k in range(LENGTH // 600)) + "digest\n"
TARGETS = (1, 249, 250, 251, 3000, 9000, 17999, 18000, 27000, 35749, 35999, 36000)

# The seek to `step`, in the page: the program's time, and the time to the next frame drawn
# (a promise, which every engine's driver waits for).
SEEK = """
const step = arguments[0], frames = window.plivoraFrames, start = performance.now();
const refused = Module.UTF8ToString(Module._replaySeek(step));
const sought = performance.now() - start;
return new Promise((done) => {
  const drawn = () => {
    if (window.plivoraFrames > frames) return done({refused, sought, drawn: performance.now() - start});
    requestAnimationFrame(drawn);
  };
  requestAnimationFrame(drawn);
});
"""


# Where each animation frame's state is read and noted: the first frame, when the snapshots
# first cover the whole session, the frames drawn by then, and the longest gap between frames.
WATCH = """
if (window.benchWatch) return;
const watch = window.benchWatch = {covered: null, framesThen: 0, longestGap: 0, last: null};
const read = () => JSON.parse(Module.UTF8ToString(Module._replayState()));
const tick = () => {
  const now = performance.now();
  if (watch.last !== null) watch.longestGap = Math.max(watch.longestGap, now - watch.last);
  watch.last = now;
  // Read once the program runs (its first frame drawn): its exports come earlier.
  if (watch.covered === null && window.plivoraFrames > 0) {
    const state = read();
    if (state.loaded && state.indexed >= state.stepsInScript) {
      watch.covered = now;
      watch.framesThen = window.plivoraFrames;
    }
  }
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"


def seek(session, step):
    got = session.script(SEEK, step)
    # Past the snapshots, the seek is under way after the call: timed until it has landed and
    # a frame has shown it.
    if session.script("return " + STATE + ".seeking ?? null") is not None:
        session.script("window.benchLanded = null; const start = performance.now() - arguments[0];"
                       "const frames = window.plivoraFrames;"
                       "const wait = () => { const s = " + STATE + ";"
                       "  if (s.seeking === null && window.plivoraFrames > frames)"
                       "    window.benchLanded = performance.now() - start;"
                       "  else requestAnimationFrame(wait); };"
                       "requestAnimationFrame(wait);", got["sought"])
        got["drawn"] = wait_for("the seek landed",
                                lambda: session.script("return window.benchLanded"), 600)
        got["sought"] = got["drawn"]
    return got


def open_session(site, engine, paused):
    """The page with the session, watched from its first frames, paused at once if asked."""
    url = site.url + "replay.html#" + fragment(SESSION.encode())
    browser = open_browser(engine, url)
    session = browser.__enter__()
    page = ReplayPage(session)
    wait_for("the page's program", lambda: session.script(
        "return typeof Module === 'object' && !!Module._replayState"), 300)
    session.script(WATCH)
    page.wait_for_program(300)
    page.wait_for_state("the session playing", lambda s: s["status"].startswith("step "), 300)
    if paused:
        session.script("document.dispatchEvent(new KeyboardEvent('keydown',"
                       " {key: ' ', bubbles: true, cancelable: true}));")
        wait_for("the pause", lambda: session.script("return " + STATE + ".paused"), 60)
    return browser, session


def after_load_rows(site, engine, give_up):
    rows = []
    for paused in (False, True):
        browser, session = open_session(site, engine, paused)
        try:
            try:
                wait_for("the whole session indexed",
                         lambda: session.script("return window.benchWatch.covered"), give_up)
            except Failure:  # a replay that indexes only while it plays
                rows.append((session.label, "paused" if paused else "playing", None, None, None))
                continue
            start_frames = session.script(
                "return [window.plivoraFirstFrame, window.plivoraFrames, performance.now()]")
            session.wait_for_ticks(session.ticks() + 1)
            watch = session.script("return window.benchWatch")
            # The frames of the two seconds after, for the rate without indexing.
            wait_for("two seconds more", lambda: session.script(
                "return performance.now() - arguments[0] > 2000", start_frames[2]), 60)
            after = session.script("return [window.plivoraFrames, performance.now()]")
            first = start_frames[0]
            rate = (watch["framesThen"] / ((watch["covered"] - first) / 1000)
                    if not paused else float("nan"))
            rate_after = ((after[0] - start_frames[1]) / ((after[1] - start_frames[2]) / 1000)
                          if not paused else float("nan"))
            rows.append((session.label, "paused" if paused else "playing",
                         (watch["covered"] - first) / 1000, rate, rate_after))
        finally:
            browser.__exit__(None, None, None)
    browser, session = open_session(site, engine, True)
    try:
        session.script("window.benchWatch.longestGap = 0")
        got = seek(session, LENGTH)
        session.wait_for_ticks(session.ticks() + 2)
        gap = session.script("return window.benchWatch.longestGap")
        first_seek = (session.label, got["drawn"], gap)
    finally:
        browser.__exit__(None, None, None)
    return rows, first_seek


def engine_rows(site, engine, rounds):
    url = site.url + "replay.html#" + fragment(SESSION.encode())
    rows = []
    with open_browser(engine, url) as session:
        page = ReplayPage(session)
        page.wait_for_program(300)
        page.wait_for_state("the session playing", lambda s: s["status"].startswith("step "),
                            300)
        session.script("document.dispatchEvent(new KeyboardEvent('keydown',"
                       " {key: ' ', bubbles: true, cancelable: true}));")
        wait_for("the pause", lambda: session.script(
            "return JSON.parse(Module.UTF8ToString(Module._replayState())).paused"), 60)
        if not session.script("return typeof Module._replaySeek === 'function'"):
            raise SystemExit(f"{engine}: the replay program exports no replaySeek")
        # The first seek to the end plays what the program has not yet played ahead between
        # frames; it is given apart, and the table is of seeks after it.
        cold = seek(session, LENGTH)
        rows.append((session.label, LENGTH, "load (first seek)", cold["sought"], cold["drawn"]))
        for step in TARGETS:
            far = 0 if step > LENGTH // 2 else LENGTH
            times = []
            for _ in range(rounds):
                seek(session, far)
                got = seek(session, step)
                if got["refused"]:
                    raise SystemExit(f"{engine}: a seek to {step} is refused: {got['refused']}")
                times.append((got["sought"], got["drawn"]))
            rows.append((session.label, step, far, statistics.median(t[0] for t in times),
                         statistics.median(t[1] for t in times)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("--engine", action="append", choices=("chromium", "firefox", "webkit"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--give-up", type=int, default=120,
                        help="seconds after which a session not yet indexed is said to be not")
    parser.add_argument("--after-load", action="store_true",
                        help="only the times after a load, not the table of seeks")
    arguments = parser.parse_args()
    engines = arguments.engine or ["chromium", "firefox", "webkit"]
    print(f"cores: {sorted(os.sched_getaffinity(0))}")
    with Site(arguments.site) as site:
        print("| engine | after the load | whole session indexed, s after the first frame |"
              " frames a second meanwhile | and after |")
        print("|---|---|---|---|---|")
        firsts = []
        for engine in engines:
            rows, first_seek = after_load_rows(site, engine, arguments.give_up)
            firsts.append(first_seek)
            for label, how, covered, rate, rate_after in rows:
                if covered is None:
                    print(f"| {label} | {how} | not within {arguments.give_up} s | | |")
                    continue
                print(f"| {label} | {how} | {covered:.1f} | {rate:.0f} | {rate_after:.0f} |",
                      flush=True)
        print()
        print("| engine | first seek to the end, just after the load, ms |"
              " longest wait between frames meanwhile, ms |")
        print("|---|---|---|")
        for label, landed, gap in firsts:
            print(f"| {label} | {landed:.0f} | {gap:.0f} |")
        print(flush=True)
    if arguments.after_load:
        return
    print("| engine | step landed on | from | seek, ms | to the frame drawn, ms |")
    print("|---|---|---|---|---|")
    with Site(arguments.site) as site:
        for engine in engines:
            for label, step, far, sought, drawn in engine_rows(site, engine, arguments.rounds):
                print(f"| {label} | {step} | {far} | {sought:.1f} | {drawn:.1f} |", flush=True)


if __name__ == "__main__":
    main()
