#!/usr/bin/env python3
"""The replay page's embed (replay.html?embed) in an iframe of another site, as the visitor of
that site meets it, in the engine named:
  - a click on the embed gives it the keys: space then pauses and resumes it, and neither
    reaches the page around it, which neither scrolls nor presses the button it had focused;
  - a link that holds no session, or a name it cannot read, says so over the canvas, in the
    frame's own view, in the words the replay page has for it; a session that plays leaves the
    canvas uncovered;
  - in a frame sandboxed with allow-scripts alone it says at once that the frame must also
    allow same-origin (its code and program cannot load without), and it plays with both.
The other site is the same server's files under another name (localhost against the embed's
127.0.0.1), so that the browser keeps the two apart as it keeps any two sites. Every wait polls
the page until a generous deadline; none sleeps for a fixed time.

usage: embed_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import click, type_key  # noqa: E402
from kit.trace import traced_last  # noqa: E402
from kit.xsession import Checks, run_checks  # noqa: E402

check = Checks()
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"
RUNNING = "return !!(window.Module && Module._replayState && window.plivoraFrames > 0)"
# Long enough that it is still playing when the keys come, on any machine.
LONG = b"step 200000\n"
SHORT = b"step 40\ndigest\n"

HOST = """<!doctype html><html lang="en"><meta charset="utf-8"><title>Someone's page</title>
<link rel="icon" href="data:,">
<p>A page of another site, with Plivora in it:</p>
<button id="theirs" onclick="clicksHere++">A button of theirs</button>
{frames}
<div style="height: 3000px"></div>
<script>
  window.keysHere = 0;
  window.clicksHere = 0;
  addEventListener('keydown', () => keysHere++);
</script>
"""


def frame(frame_id, src, sandbox=None):
    """An iframe as the live page's Share offers it, with an id for the test."""
    kept = f' sandbox="{sandbox}"' if sandbox is not None else ""
    return (f'<iframe id="{frame_id}" src="{src}" width="500" height="500" style="border:0" '
            f'title="Plivora"{kept}></iframe>')


class Host:
    """A page of another site holding `frames`, opened in the session."""

    def __init__(self, session, scratch, frames):
        with open(os.path.join(scratch, "host.html"), "w", encoding="utf-8") as out:
            out.write(HOST.format(frames="\n".join(frames)))
        self.site = Site(scratch)
        session.goto(self.site.url.replace("127.0.0.1", "localhost") + "host.html")

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.site.close()


def check_keys(session, site, scratch, label):
    embed = site.url + "replay.html?embed#" + fragment(LONG)
    with Host(session, scratch, [frame("plivora", embed)]):
        inside = lambda source: session.frame_script("#plivora", source)  # noqa: E731
        check.until(f"{label}: the embed plays",
                    lambda: inside(RUNNING + " && " + STATE + ".loaded && !" + STATE + ".paused"))
        # The visitor was at a button of the page around the embed (which also takes the focus
        # back from a frame WebKit's driver has just read in).
        session.script("document.getElementById('theirs').focus()")
        check.until(f"{label}: the page around the embed has the focus, at a button of its own",
                    lambda: session.script("return document.hasFocus() &&"
                                           " document.activeElement.id === 'theirs'"))
        click(session, "plivora")  # its middle, which is the canvas's
        type_key(session, " ")

        def seen():
            return {"embed": inside("return {paused: " + STATE + ".paused,"
                                    " focused: document.hasFocus()}"),
                    "around": session.script("return {keys: keysHere, clicks: clicksHere,"
                                             " scrolled: scrollY}")}
        now = check.until(lambda s: f"{label}: a click on the embed gives it the keys: space "
                                    f"pauses it: {s}",
                          seen, lambda s: s["embed"] == {"paused": True, "focused": True})
        check(now["around"] == {"keys": 0, "clicks": 0, "scrolled": 0},
              # read once: the key went to the embed (waited for), so it is past the page's
              f"{label}: the space did not reach the page around the embed: {now['around']}")
        type_key(session, " ")
        now = check.until(lambda s: f"{label}: space again resumes it: {s}",
                          seen, lambda s: s["embed"] == {"paused": False, "focused": True})
        check(now["around"] == {"keys": 0, "clicks": 0, "scrolled": 0},
              # read once: as above, the second key is the embed's, waited for
              f"{label}: nor did the second: {now['around']}")
        errors = session.errors()
    check(not errors, f"{label}: no errors on the page: {errors}")


# An embed, the words it says over the canvas.
REFUSED = (
    ("#not*base64", "this link holds no session: its fragment is not base64url"),
    ("#AAAAAAAA", "this link holds no session: it is damaged or cut short"),
    ("#" + fragment(b"step 1\nstepp 5\n"), 'plivora-trace: the link:2: unknown command "stepp 5"'),
    ("&trace=//example.com/x.trace", 'refused: "//example.com/x.trace" is not a path on this site'),
)

# What the embed shows over its canvas: the message, if any, where it is, and whether it is on
# top there and within the frame's view.
SAID = """
const e = document.getElementById('message');
if (!e.getClientRects().length) return {text: e.textContent.trim(), shown: false};
const r = e.getBoundingClientRect(), at = document.elementFromPoint((r.left + r.right) / 2,
                                                                    (r.top + r.bottom) / 2);
return {text: e.textContent.trim(), shown: r.width > 0 && r.height > 0 && r.left >= 0 &&
        r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight &&
        !!at && (at === e || e.contains(at)),
        running: !!window.Module && !!Module._replayState};
"""


def check_refusals(session, site, scratch, label):
    # The one that plays first, in view: an engine draws a frame out of view seldom.
    frames = [frame("plays", site.url + "replay.html?embed#" + fragment(SHORT))]
    frames += [frame(f"refused{k}", site.url + "replay.html?embed" + tail)
               for k, (tail, _) in enumerate(REFUSED)]
    with Host(session, scratch, frames):
        for k, (tail, words) in enumerate(REFUSED):
            check.until(lambda s: f"{label}: an embed of ?embed{tail[:20]} says over its "
                                  f"canvas {words!r}: {s}",
                        lambda: session.frame_script(f"#refused{k}", SAID),
                        lambda s: s["text"] == words and s["shown"] and s["running"])
        said = check.until(f"{label}: an embed that plays has ended its session",
                           lambda: session.frame_script(
                               "#plays", RUNNING + " && " + STATE + ".digest.trim() &&"
                               " document.getElementById('message').getClientRects().length"
                               " === 0 && [" + STATE + ".digest.trim(),"
                               " document.getElementById('message').textContent]"))
        check(said[1] == "",  # read once: the session ended (waited for); nothing more to say
              f"{label}: and covers its canvas with nothing: {said}")


SANDBOX_WORDS = ("Plivora cannot run in this frame: it is sandboxed without allow-same-origin, "
                 "which Plivora needs to load its code from its own site. The page that holds "
                 "the frame must add allow-same-origin to its sandbox, beside allow-scripts.")
# The words the frame shows now, those that stand in for the page's code among them.
SHOWN = """
const e = document.getElementById('unloaded');
const main = document.querySelector('main');
return {unloaded: e ? (getComputedStyle(e).visibility === 'visible' &&
                       e.getClientRects().length > 0 &&
                       e.textContent.replace(/\\s+/g, ' ').trim()) : 'gone',
        page: main.getClientRects().length > 0};
"""


def check_sandbox(session, site, scratch, tool, label):
    embed = site.url + "replay.html?embed#" + fragment(SHORT)
    expected = traced_last(tool, SHORT)
    with Host(session, scratch, [frame("scripts", embed, "allow-scripts"),
                                 frame("both", embed, "allow-scripts allow-same-origin")]):
        # The words appear as the frame loads; a page left to its own notice would say to
        # reload it, after a wait.
        check.until(lambda s: f"{label}: sandboxed with allow-scripts alone, the embed says "
                              f"what it lacks, and nothing else: {s}",
                    lambda: session.frame_script("#scripts", SHOWN),
                    lambda s: s == {"unloaded": SANDBOX_WORDS, "page": False})
        # The second frame is below the fold of a small window, and a frame out of view draws
        # nothing (Chromium gives it no animation frames at all): the visitor scrolls to it.
        session.script("document.getElementById('both').scrollIntoView()")
        check.until(lambda digest: f"{label}: with allow-same-origin as well it plays to "
                                   f"{expected}: {digest!r}",
                    lambda: session.frame_script(
                        "#both", RUNNING + " && " + STATE + ".digest.trim()"),
                    lambda digest: digest == expected)


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch, \
            open_browser(engine, "about:blank") as session:
        label = session.label
        check_keys(session, site, scratch, label)
        check_refusals(session, site, scratch, label)
        check_sandbox(session, site, scratch, tool, label)


if __name__ == "__main__":
    run_checks(main, check)
