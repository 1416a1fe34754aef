#!/usr/bin/python3
"""What the pages cost the browser that shows them: for each engine, frames drawn a second and
CPU-seconds a second of the browser's every process (all those under the driver, summed from
/proc), with the live page running, paused and in a hidden tab, the replay page playing, and
the replay page making a GIF (and the GIF's frames made a second). A benchmark, not a test: it
prints a table and fails only when a browser or a page does not start.

  bench/page_cost.py SITE [--engine chromium] [--engine firefox] [--seconds 10]
                          [--page live] [--page replay]

SITE is the built site (build/web/site). Each state is let settle for two seconds, then
measured for --seconds; the live page's steps a second are given beside its frames, to show
that the liquid's pace does not follow the drawing. docs/performance.md keeps the table.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.browser import Site, open_browser  # noqa: E402
from kit.pages import LivePage, ReplayPage  # noqa: E402
from kit.xsession import wait_for  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
SETTLE = 2.0


def children():
    """Every process's parent, by pid."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                parents[int(name)] = int(fields[1])
            except (OSError, IndexError, ValueError):
                pass
    return parents


def cpu_seconds(root):
    """User and system time of every process below `root` (not `root` itself: the driver)."""
    parents, below, total = children(), {root}, 0
    grown = True
    while grown:
        grown = False
        for pid, parent in parents.items():
            if parent in below and pid not in below:
                below.add(pid)
                grown = True
    for pid in below - {root}:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / TICK


def root_of(session):
    if hasattr(session, "bridge"):
        return session.bridge.pid  # Firefox: the bridge started it
    return session.driver.service.process.pid  # Chromium: chromedriver started it


def steps_recorded(session):
    return session.script(
        "if (typeof Module !== 'object' || !Module._pageSession) return null;"
        "const text = Module.UTF8ToString(Module._pageSession() >>> 0,"
        "                                 Module._pageSessionLength());"
        "let n = 0; for (const line of text.split('\\n'))"
        "  if (line.startsWith('step ')) n += Number(line.split(' ')[1]);"
        "return n;")


def gif_frames(session):
    """The GIF's frames encoded so far (its progress bar, once past any skip)."""
    return session.script("const bar = document.getElementById('gif-progress');"
                          "return bar.hasAttribute('value') ? bar.value : 0")


def measure(session, seconds, steps=False, until=None, during=None, after=None, gif=False):
    """Frames drawn a second, CPU-seconds a second, the live page's steps a second when
    `steps`, the GIF's frames a second when `gif`. `until` ends the span early once it holds;
    `during` is done once the first counts are read (the span starts after it), `after` before
    the last ones are read."""
    frames = "return window.plivoraFrames"
    root = root_of(session)
    time.sleep(SETTLE)
    f0, s0 = session.script(frames), steps and steps_recorded(session)
    g0 = gif and gif_frames(session)
    if during:
        during()
        time.sleep(SETTLE)
    c0, t0 = cpu_seconds(root), time.monotonic()
    while time.monotonic() - t0 < seconds and not (until and until()):
        time.sleep(0.2)
    c1, t1 = cpu_seconds(root), time.monotonic()
    g1 = gif and gif_frames(session)
    if after:
        after()
    f1, s1 = session.script(frames), steps and steps_recorded(session)
    span = t1 - t0 + (SETTLE if during else 0)  # the frames' span: from before `during`
    return {"frames": (f1 - f0) / span, "cpu": (c1 - c0) / (t1 - t0),
            "steps": (s1 - s0) / span if steps else None,
            "gif": (g1 - g0) / (t1 - t0) if gif else None}


def key(session, name):
    session.script("document.dispatchEvent(new KeyboardEvent('keydown',"
                   " {key: arguments[0], bubbles: true, cancelable: true}));", name)


def hidden_tab(session):
    """What to do to send the page's tab to the background behind a new, empty one, and to
    read its counts afterwards (Chromium's driver reads only the tab in front)."""
    if hasattr(session, "bridge"):
        return (lambda: session._ask("newTab")), None, lambda: session._ask("hiddenState")
    main = session.driver.current_window_handle

    def hide():
        session.driver.switch_to.new_window("tab")
        session.driver.get("about:blank")
    return hide, lambda: session.driver.switch_to.window(main), None


def live_states(site, engine, seconds):
    rows = []
    with open_browser(engine, site.url) as session:
        LivePage(session).wait_for_program()
        rows.append(("live page, running", measure(session, seconds, steps=True)))
        key(session, " ")
        wait_for("the pause", lambda: session.script("return Module._pagePaused() === 1"), 30)
        rows.append(("live page, paused", measure(session, seconds)))
        key(session, " ")
        wait_for("the resume", lambda: session.script("return Module._pagePaused() === 0"), 30)
        hide, back, state = hidden_tab(session)
        seen = {}

        def hidden():
            hide()
            if state:
                seen["state"] = state()
        result = measure(session, seconds, during=hidden, after=back)
        rows.append(("live page, in a hidden tab" +
                     (f" ({seen['state']})" if seen.get("state", "hidden") != "hidden" else ""),
                     result))
    return rows


def replay_states(site, engine, seconds):
    rows = []
    with open_browser(engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        page = ReplayPage(session)
        page.wait_for_program()
        page.wait_for_state("the session playing", lambda s: s["status"].startswith("step "))
        rows.append(("replay page, playing", measure(session, seconds)))
        wait_for("Make a GIF", lambda: session.script(
            "return !document.getElementById('gif-make').disabled"), 120)
        session.script("document.getElementById('gif-make').click()")
        wait_for("the GIF begun", lambda: session.script(
            "return !document.getElementById('gif-progress').hidden"), 60)
        result = measure(session, seconds, gif=True, until=lambda: session.script(
            "return document.getElementById('gif-progress').hidden"))
        rows.append(("replay page, making a GIF", result))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("--engine", action="append", choices=("chromium", "firefox"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--page", action="append", choices=("live", "replay"))
    arguments = parser.parse_args()
    engines = arguments.engine or ["chromium", "firefox"]
    pages = {"live": live_states, "replay": replay_states}
    print("| engine | state | frames drawn / s | steps / s | GIF frames / s | "
          "CPU-s / s, whole browser |")
    print("|---|---|---|---|---|---|")
    with Site(arguments.site) as site:
        for engine in engines:
            for page in arguments.page or ["live", "replay"]:
                for state, got in pages[page](site, engine, arguments.seconds):
                    steps = "" if got["steps"] is None else f"{got['steps']:.0f}"
                    gif = "" if got["gif"] is None else f"{got['gif']:.0f}"
                    print(f"| {engine} | {state} | {got['frames']:.0f} | {steps} | {gif} | "
                          f"{got['cpu']:.3f} |", flush=True)


if __name__ == "__main__":
    main()
