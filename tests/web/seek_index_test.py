#!/usr/bin/env python3
"""Seeks past what the replay page has indexed, in the engine named, in a half-hour session
(108,000 steps: far more than any machine indexes in the moments after a load):
  - straight after the load, End is under way and the page says so ("seeking to step ..."),
    the strip under the timeline shows the indexed range growing, as the program counts it,
    and the seek lands on plivora-trace's digest of the whole session;
  - in the same session loaded anew, End is replaced while under way by '[' and then by a
    press on the middle of the bar: the page answers both, and lands on the step pressed, at
    plivora-trace's digest for the script cut there;
  - loaded a third time, t while End is under way takes over where End was to land;
  - once the strip is full, a seek anywhere is made at once: nothing is said to be under way.
Every wait polls the page until a generous deadline; none sleeps for a fixed time.

usage: seek_index_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import ReplayPage, cut_after, drag, press_key, timeline_point  # noqa: E402
from kit.trace import traced  # noqa: E402
from kit.xsession import ANSWER_TIMEOUT, Checks, run_checks  # noqa: E402

check = Checks()
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"
LENGTH = 108000
# A stir every ten seconds, so that the liquid moves all through and no stretch is at rest.
SCRIPT = "".join(f"button 0 0\nmotion {200 + k % 5 * 30} {380 + k % 3 * 20}\nstep 60\n"
                 f"motion {300 - k % 4 * 25} 420\nstep 60\nbutton 0 1\nstep 480\n"
                 for k in range(LENGTH // 600)) + "digest\n"
# Indexing the whole session takes a while in a slow engine on a loaded core.
LONG = 3 * ANSWER_TIMEOUT

# Every text the status shows, in turn, from when this is run.
RECORD_STATUS = """
const status = document.getElementById('status');
window.statusesShown = [status.textContent];
new MutationObserver(() => {
  const now = status.textContent, all = window.statusesShown;
  if (all[all.length - 1] !== now) all.push(now);
}).observe(status, {childList: true, characterData: true, subtree: true});
"""
# The program's indexed steps and the strip's share of the bar, read together.
# No strip at all reads as one of no size.
INDEXED = ("const s = " + STATE + ", shown = document.getElementById('indexed'),"
           " strip = shown ? shown.getBoundingClientRect() : {width: 0, height: 0},"
           " bar = document.getElementById('progress').getBoundingClientRect();"
           "return [s.indexed, s.stepsInScript, strip.width / bar.width, strip.height];")


def digest_after(tool, script, step):
    return traced(tool, cut_after(script, step)).strip().split("\n")[-1]


def blur(session):
    session.script("document.activeElement && document.activeElement.blur()")


def paused_after_load(session, page, label, what):
    page.wait_for_state(f"{label}: {what} plays", lambda s: s["status"].startswith("step "))
    blur(session)
    press_key(session, " ")
    page.wait_for_state(f"{label}: {what} paused", lambda s: s["status"].endswith(", paused"))
    session.script(RECORD_STATUS)


def end_under_way(session, page, label, script, loads, how):
    """`script` loaded into the open page as its `loads`-th session, indexed afresh, paused,
    and End pressed: the seek is under way."""
    session.script("location.hash = arguments[0]", fragment(script.encode()))
    check.until(f"{label}: the session loaded {how} is indexed afresh",
                lambda: session.script("const s = " + STATE + "; return [s.loads, s.indexed];"),
                lambda seen: seen[0] == loads and seen[1] < LENGTH)
    paused_after_load(session, page, label, f"the session loaded {how}")
    press_key(session, "End")
    check.until(f"{label}: End is under way, the session loaded {how}",
                lambda: session.script("return window.statusesShown"),
                lambda shown: f"seeking to step {LENGTH} of {LENGTH}, paused" in shown)


def strip_follows(label, read, what):
    """The strip shows the program's indexed range: its share of the bar, within a pixel's
    worth, and visible once anything is indexed."""
    return check.until(
        f"{label}: {what}", read,
        lambda seen: seen[0] > 0 and seen[3] > 0 and abs(seen[2] - seen[0] / seen[1]) < 0.01)


def check_seeks_past_the_index(site, tool, engine):
    final = traced(tool, SCRIPT.encode()).strip().split("\n")[-1]
    with open_browser(engine, site.url + "replay.html#" + fragment(SCRIPT.encode())) as session:
        page, label = ReplayPage(session), session.label
        page.wait_for_program(120)
        paused_after_load(session, page, label, "the session")
        read = lambda: session.script(INDEXED)  # noqa: E731
        first = read()
        check(first[0] < LENGTH,  # read once: the premise, just after the load
              f"{label}: just after the load the session is not yet indexed: {first}")

        # End, straight after the load: under way, said, the strip growing meanwhile.
        press_key(session, "End")
        check.until(f"{label}: End past the indexed range is said to be under way",
                    lambda: session.script("return window.statusesShown"),
                    lambda shown: f"seeking to step {LENGTH} of {LENGTH}, paused" in shown)
        seen = strip_follows(label, read, "the strip under the bar shows the indexed range")
        check.until(f"{label}: and it grows as the program indexes on",
                    read, lambda now: now[0] > seen[0] and now[2] > seen[2])
        page.wait_for_state(f"{label}: End lands on the end, at plivora-trace's {final}",
                            lambda s: s["status"] == "live, paused" and s["digest"] == final, LONG)
        check.until(f"{label}: landed, the whole session is indexed and the strip is full",
                    read, lambda now: now[0] == LENGTH and now[2] > 0.99)

        # The session loaded anew: End under way, replaced by '[' and then by a press on the bar.
        again = "# the session again\n" + SCRIPT
        end_under_way(session, page, label, again, 2, "anew")
        press_key(session, "[")
        drag(session, 1, [timeline_point(session, 0.5)])
        shown = page.wait_for_state(
            f"{label}: the press on the middle of the bar lands, replacing the seeks before it",
            lambda s: re.fullmatch(r"step \d+ of %d, paused" % LENGTH, s["status"])
            and s["digest"] != "", LONG)
        step = int(shown["status"].split()[1])
        check(abs(step - LENGTH // 2) <= LENGTH // 50,  # read once: the step it landed on
              f"{label}: the press landed near the middle of the bar: step {step}")
        landed = digest_after(tool, again, step)
        page.wait_for_state(f"{label}: and it shows plivora-trace's digest for step {step}, "
                            f"{landed}", lambda s: s["digest"] == landed
                            and s["status"] == f"step {step} of {LENGTH}, paused")
        still = page.stays(f"{label}: landed", lambda s: s["status"] == f"step {step} of "
                           f"{LENGTH}, paused" and s["digest"] == landed)
        check(still is not None, f"{label}: and no seek it replaced lands after it: {still}")

        # Taken over while a seek is under way: where the seek was to land, and said so.
        third = "# the session a third time\n" + SCRIPT
        end_under_way(session, page, label, third, 3, "a third time")
        press_key(session, "t")
        page.wait_for_state(f"{label}: t while it is under way takes over where it was to land",
                            lambda s: s["status"] == f"taken over at step {LENGTH}, live and "
                                                    "recording, paused", LONG)
        # And the session before it, loaded again, indexed whole.
        session.script("location.hash = arguments[0]", fragment(again.encode()))
        paused_after_load(session, page, label, "the session loaded a fourth time")

        # Indexed whole, a seek anywhere is made at once: End lands, never said under way.
        check.until(f"{label}: paused, the program indexes the rest of the session",
                    read, lambda now: now[0] == LENGTH and now[2] > 0.99, LONG)
        session.script(RECORD_STATUS)
        press_key(session, "End")
        page.wait_for_state(f"{label}: End, indexed, lands on the end at once",
                            lambda s: s["status"] == "live, paused" and s["digest"] == final)
        shown = session.script("return window.statusesShown")
        check(not any(text.startswith("seeking") for text in shown),  # read once: all it showed
              f"{label}: and nothing was said to be under way: {shown}")
        errors = session.errors()
    check(not errors, f"{label}: no errors on the page: {errors}")


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site:
        check_seeks_past_the_index(site, tool, engine)


if __name__ == "__main__":
    run_checks(main, check)
