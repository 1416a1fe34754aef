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
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.browser import Site, open_browser  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import ReplayPage  # noqa: E402
from kit.xsession import wait_for  # noqa: E402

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


def seek(session, step):
    return session.script(SEEK, step)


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
    arguments = parser.parse_args()
    engines = arguments.engine or ["chromium", "firefox", "webkit"]
    print(f"cores: {sorted(os.sched_getaffinity(0))}")
    print("| engine | step landed on | from | seek, ms | to the frame drawn, ms |")
    print("|---|---|---|---|---|")
    with Site(arguments.site) as site:
        for engine in engines:
            for label, step, far, sought, drawn in engine_rows(site, engine, arguments.rounds):
                print(f"| {label} | {step} | {far} | {sought:.1f} | {drawn:.1f} |", flush=True)


if __name__ == "__main__":
    main()
