#!/usr/bin/env python3
"""The pages under faults and hostile input, in a real headless browser: nothing dies silently
and memory stays bounded.

In Chromium (the default engine): a script whose store outgrows the memory says so with its
line and the next script plays; a body without a length, or compressed far below it, is
refused as soon as it passes 256 MiB; what dump lines print is kept up to a cap, said when cut;
a failed load stops what played and the last load chosen wins; keys held with Ctrl, Alt or
Meta are the browser's; a missing program file and a full heap are said in words; names are
shown quoted with their control and bidi characters escaped; the patches program_pre.js makes to
emscripten's code say so when they miss; an empty ?trace= and an empty script. The peak
renderer memory and the longest gap between frames of the heavy cases are printed.

In every engine (--engine NAME): a lost WebGL context comes back and drawing goes on.

usage: faults_test.py [--engine NAME] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import engine_from_arguments, open_browser, side_by_side  # noqa: E402
from kit.hostile import HostileServer  # noqa: E402
from kit.memory import renderer_peak_mib  # noqa: E402
from kit.pages import STILL_FRAMES, ReplayPage  # noqa: E402
from kit.trace import traced_last  # noqa: E402
from kit.xsession import PARTICLE, Checks, Failure, run_checks, wait_for  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402

check = Checks()
MiB = 1 << 20
TOO_LARGE = " is larger than 256 MiB, more than any script this reads whole"


GAPS = """
  window.frameGaps = { last: performance.now(), longest: 0 };
  (function tick(now) {
    var g = window.frameGaps;
    g.longest = Math.max(g.longest, now - g.last);
    g.last = now;
    requestAnimationFrame(tick);
  })(performance.now());
"""


def longest_gap_ms(session):
    return round(session.script("return window.frameGaps.longest"))


def write(scratch, name, content):
    path = os.path.join(scratch, name)
    with open(path, "wb") as out:
        out.write(content)
    return path


def check_out_of_memory(site, tool, scratch, figures):
    """The issue's own script: 20,000 particles on one point make 200 million pairs."""
    crowd = write(scratch, "crowd.trace",
                  b"reset\n" + b"add 50 50 50 50\n" * 20000 + b"step 1\n")
    small = write(scratch, "small.trace", b"step 5\ndigest\n")
    with open_browser("chromium", site.url + "replay.html") as session:
        page = ReplayPage(session)
        page.wait_for_program()
        session.script(GAPS)
        session.choose_file("file", crowd)
        def said():
            # The crowd's step holds the page's thread for seconds, on a loaded machine for
            # longer than the driver waits for a script: a poll not answered is "not yet".
            try:
                state = page.state()
            except TimeoutException:
                return None
            return state if state["message"] else None
        state = wait_for("the crowd to run out of memory", said, 600)
        check(state["message"] == "plivora-trace: out of memory at line 20002"
              and state["status"] == "No script yet",
              f"a store that outgrows the memory says its line, and stops: {state}")
        figures.append(f"out of memory: renderer peak {renderer_peak_mib(session)} MiB, "
                       f"longest gap between frames {longest_gap_ms(session)} ms")
        session.choose_file("file", small)
        try:
            state = page.wait_for_state("the next script to play", lambda s: bool(s["digest"]))
        except Failure as failure:
            raise Failure(f"{failure}; the console: {session.errors()}")
        expected = traced_last(tool, b"step 5\ndigest\n")
        check(state["digest"] == expected and not state["message"],
              f"and the next script plays to its digest: {state}, {expected!r}")


def check_bounded_bodies(site, figures):
    for name, what in (("endless", "1000 MiB without a length"),
                       ("bomb.trace", "300 MiB gzipped to under 1 MiB")):
        with open_browser("chromium", site.url + "replay.html?trace=" + name) as session:
            page = ReplayPage(session)
            state = page.wait_for_state(f"the refusal of {name}",
                                        lambda s: bool(s["message"]), timeout=300)
            check(state["message"] == f'plivora-trace: "{name}"' + TOO_LARGE
                  and state["status"] == "No script yet",
                  f"{what} is refused as it passes 256 MiB: {state}")
            peak = renderer_peak_mib(session)
            figures.append(f"{name} ({what}): renderer peak {peak} MiB")
            # Held whole, the body alone would be 1000 or 300 MiB; counted, at most 256.
            check(peak < 800, f"{name}: the renderer stays bounded: peak {peak} MiB")


def check_printed_cap(site, tool, scratch, figures):
    # 1200 dumps of the block: about 80 MiB of output, past the 64 MiB kept.
    script = b"step 1\n" + b"dump\n" * 1200 + b"step 3\ndigest\n"
    path = write(scratch, "dumps.trace", script)
    with open_browser("chromium", site.url + "replay.html") as session:
        page = ReplayPage(session)
        page.wait_for_program()
        session.script(GAPS)
        session.choose_file("file", path)
        state = page.wait_for_state("the dumps to end", lambda s: bool(s["digest"]),
                           timeout=900)
        check(state["digest"] == traced_last(tool, script) and not state["message"],
              f"a script of dump lines plays to its digest: {state}")
        check.until(lambda shown: f"what it printed is offered up to 64 MiB, and the cut is "
                                  f"said: {shown}",
                    lambda: session.script(
                        "const link = document.getElementById('printed');"
                        "link.focus();"  # asked for: the download is made now
                        "return fetch(link.href).then(r => r.blob()).then(b => ["
                        "  b.size, link.hidden, document.getElementById('cut').hidden]);"),
                    lambda shown: shown == [64 * MiB, False, False], interval=0.5)
        figures.append(f"1200 dump lines (80 MiB printed, 64 MiB kept): renderer peak "
                       f"{renderer_peak_mib(session)} MiB, longest gap between frames "
                       f"{longest_gap_ms(session)} ms")


def check_failed_loads(session, site, scratch):
    big = os.path.join(scratch, "big.trace")
    with open(big, "wb") as out:
        out.truncate(256 * MiB + 1)  # sparse: its size is all that is looked at
    session.goto(site.url + "replay.html?trace=sessions/first.trace")
    page = ReplayPage(session)
    page.wait_for_state("the shipped session to play",
                        lambda s: s["status"].startswith("step "))
    session.choose_file("file", big)
    nothing = {"status": "No script yet", "digest": "",
               "message": 'plivora-trace: "big.trace"' + TOO_LARGE}
    state = page.wait_for_state("the refusal of a file over 256 MiB",
                                lambda s: s["message"] == nothing["message"])
    check(state["status"] == "No script yet", f"a refused file stops what played: {state}")
    check(page.stays("nothing plays", lambda s: s == {**s, **nothing}),
          "and nothing plays after it")

    # A large script chosen first, a small one after it: the small one plays, and the
    # large one, read later, does not replace it.
    lines = b"# a long recorded session, mostly comments\n"
    large = write(scratch, "large.trace", lines * (150 * MiB // len(lines)) + b"step 11\n")
    small = write(scratch, "small.trace", b"step 7\n")
    session.script("""
      window.readsDone = 0;
      const read = File.prototype.arrayBuffer;
      File.prototype.arrayBuffer = function () {
        return read.call(this).finally(() => { window.readsDone++; });
      };""")
    session.choose_file("file", large)
    session.choose_file("file", small)
    wait_for("both files read", lambda: session.script("return window.readsDone") == 2, 300)
    state = page.stays("the last chosen plays",
              lambda s: s["status"] in ("step 7 of 7", "live") and not s["message"])
    check(state, f"the last load chosen wins: {page.state()}")


def check_browser_keys(session, site):
    session.goto(site.url + "replay.html?trace=sessions/first.trace")
    page = ReplayPage(session)
    page.wait_for_state("the shipped session to play",
                        lambda s: s["status"].startswith("step "))
    session.script("document.dispatchEvent(new KeyboardEvent('keydown', "
                   "{key: ' ', bubbles: true, cancelable: true}))")
    before = page.wait_for_state("paused", lambda s: s["status"].endswith(", paused"))
    press = ("const e = new KeyboardEvent('keydown', Object.assign({bubbles: true,"
             " cancelable: true}, arguments[0])); document.dispatchEvent(e);"
             " return e.defaultPrevented;")
    for keys in ({"key": "r", "ctrlKey": True}, {"key": "=", "ctrlKey": True},
                 {"key": "+", "ctrlKey": True}, {"key": "-", "ctrlKey": True},
                 {"key": " ", "ctrlKey": True}, {"key": ".", "altKey": True},
                 {"key": "r", "metaKey": True}, {"key": "+", "altKey": True}):
        taken = session.script(press, keys)
        # A key the page took would show in the state within a frame or two.
        session.wait_for_ticks(session.ticks() + STILL_FRAMES)
        state = page.state()
        check(not taken and state == before,  # read once: paused, and frames drawn since the key
              f"{keys} is left to the browser: taken {taken}, {state} after {before}")
    check(session.script(press, {"key": "+"}),  # read once: settled when dispatchEvent returns
          "and + alone is the page's")
    page.wait_for_state("+ to double the speed", lambda s: s["speed"] == "2 steps a frame")


def broken_site(site_dir, scratch, name, change):
    """A copy of the site with `change(copy)` done to it."""
    copy = os.path.join(scratch, name)
    shutil.copytree(site_dir, copy)
    change(copy)
    return copy


def check_missing_program(site_dir, scratch):
    def remove(name):
        return lambda copy: os.remove(os.path.join(copy, name))
    cases = (  # page, file taken away, element that says so, the words
        ("replay.html", "replay.wasm", "message",
         "replay.wasm could not be loaded: the server answered 404"),
        ("replay.html", "replay.js", "message", "replay.js could not be loaded"),
        ("index.html", "plivora.wasm", "failed",
         "Plivora could not run: plivora.wasm could not be loaded: the server answered 404"),
        ("index.html", "plivora.js", "failed", "plivora.js could not be loaded"),
    )
    # One browser for the four; each broken site is an origin of its own.
    with open_browser("chromium", "about:blank") as session:
        for page, missing, element, words in cases:
            copy = broken_site(site_dir, scratch, "without-" + missing, remove(missing))
            with HostileServer(copy) as site:
                session.goto(site.url + page)
                check.until(lambda said: f"{page} without {missing} says so: {said!r}",
                            lambda: session.script(
                                "const e = document.getElementById(arguments[0]);"
                                "return e && !e.hidden && e.textContent.trim();", element),
                            lambda said: bool(said) and words in said)
                if page == "replay.html":
                    session.errors()  # the failure's own, taken
                    for button in ("pause", "restart", "faster", "slower"):
                        session.script("document.getElementById(arguments[0]).click()", button)
                    session.script(
                        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'r'}))")
                    thrown = [e for e in session.errors() if "Uncaught" in e]
                    check(thrown == [], f"and its controls throw nothing: {thrown}")


def check_full_heap(session, site, scratch):
    small = write(scratch, "tiny.trace", b"step 3\n")
    session.goto(site.url + "replay.html?trace=sessions/first.trace")
    page = ReplayPage(session)
    page.wait_for_state("the shipped session to play",
                        lambda s: s["status"].startswith("step "))
    session.script("Module._malloc = function () { return 0; };")  # the heap is full
    session.choose_file("file", small)
    state = page.wait_for_state("the full heap said", lambda s: bool(s["message"]))
    check(state["message"] == 'plivora-trace: out of memory reading "tiny.trace"'
          and state["status"] == "No script yet",
          f"a heap with no room for the script is said, and nothing plays: {state}")


def check_patches(site_dir, scratch):
    def mutate(old, new):
        """The last `old` in plivora.js made `new`: program_pre.js comes first in it, and may hold
        the same words."""
        def change(copy):
            path = os.path.join(copy, "plivora.js")
            with open(path) as f:
                before, found, after = f.read().rpartition(old)
            if not found:
                raise Failure(f"plivora.js has no {old!r} to change")
            with open(path, "w") as f:
                f.write(before + new + after)
        return change
    cases = (  # what changed in emscripten's code, how, what program_pre.js must say
        ("the point shader", mutate('"  gl_PointSize = u_pointSize;', '"  gl_PointSize=u_pointSize;'),
         "the point size scaling of the point shader did not apply"),
        ("GLUT's mousemove handler",
         mutate('window.addEventListener("mousemove",GLUT.onMousemove,true)',
                'window.addEventListener("mousemove",function(e){GLUT.onMousemove(e)},true)'),
         "the removal of GLUT's own mousemove handler did not apply"),
        ("nothing", lambda copy: None, None),
    )
    for what, change, said in cases:
        copy = broken_site(site_dir, scratch, "changed-" + what.split()[-1], change)
        with HostileServer(copy) as site, open_browser("chromium", site.url) as session:
            session.wait_for_frames(10)
            errors = [e for e in session.errors() if "program_pre.js" in e]
            if said:
                check(any(said in e for e in errors), f"a change to {what} is said: {errors}")
            else:
                check(errors == [], f"the site as built: every patch applies: {errors}")


def check_context_loss(site, engine):
    """WEBGL_lose_context takes the context away and gives it back; drawing goes on."""
    for page in ("index.html", "replay.html?trace=sessions/first.trace"):
        with open_browser(engine, site.url + page) as session:
            label = f"{session.label} {page.split('?')[0]}"
            session.wait_for_frames(10)
            session.script("window.loser = Module.ctx.getExtension('WEBGL_lose_context');"
                           "window.loser.loseContext();")
            wait_for(f"{label}: the context lost",
                     lambda: session.script("return Module.ctx.isContextLost()"), 60)
            session.script("window.loser.restoreContext();")
            wait_for(f"{label}: the drawing made again",
                     lambda: session.script("return window.plivoraContextsRestored") == 1, 60)
            session.wait_for_frames(session.frames() + 20)

            def drawn():
                shot = session.screenshot()
                return shot.count(PARTICLE) > 3000 and shot
            wait_for(f"{label}: the particles drawn again", drawn, 120, interval=0.5)
            errors = session.errors()  # program_pre.js's patch checks among them
            check(not [e for e in errors if "Uncaught" in e or "program_pre.js" in e or "Error" in e],
                  f"{label}: without an error: {errors}")
            check(True, f"{label}: a lost context is restored and drawing goes on")


def in_one_browser(checks):
    """Checks that each open a page of their own, one after another in one browser."""
    with open_browser("chromium", "about:blank") as session:
        checks(session)


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    with HostileServer(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        if engine != "chromium":
            check_context_loss(site, engine)
            return
        figures = []

        def apart(name):  # a scratch directory for each group: their files share names
            os.mkdir(os.path.join(scratch, name))
            return os.path.join(scratch, name)
        first, second, third = apart("first"), apart("second"), apart("third")
        # Three groups side by side. A check that measures memory has a browser of its own, so
        # that what it measures is its own page processes'; the others share one where they
        # can, each on a page of its own.
        side_by_side(
            lambda: (check_out_of_memory(site, tool, first, figures),
                     check_context_loss(site, engine)),
            lambda: (in_one_browser(lambda session: (
                         check_browser_keys(session, site), check_full_heap(session, site, second),
                         check_failed_loads(session, site, second))),
                     check_patches(site_dir, second)),
            lambda: (check_missing_program(site_dir, third), check_bounded_bodies(site, figures),
                     check_printed_cap(site, tool, third, figures)))
        print("\n".join(figures))


if __name__ == "__main__":
    run_checks(main, check)
