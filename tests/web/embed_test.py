#!/usr/bin/env python3
"""The replay page's embed (replay.html?embed) in an iframe of another site, as the visitor of
that site meets it, in the engine named:
  - a click on the embed gives it the keys: space then pauses and resumes it, and neither
    reaches the page around it, which neither scrolls nor presses the button it had focused;
  - a link that holds no session, or a name it cannot read, says so over the canvas, in the
    frame's own view, in the words the replay page has for it; a session that plays leaves the
    canvas uncovered;
  - in a frame sandboxed with allow-scripts alone it says at once that the frame must also
    allow same-origin (its code and program cannot load without), and it plays with both;
  - the iframe the live page's Share offers, on a page of another site in a screen of
    1280 x 800, 390 x 844 and 844 x 390 (a frame of that size, in every engine alike): scrolled
    to, the basin with its walls and floor is inside the screen, nothing overflows the page or
    the embed, the "Plivora" link lies outside the basin at a contrast of 4.5:1 or more, and
    axe-core finds no violation in the embed;
  - taken over, an embed whose ?idle= is past what a timer holds (or any number) keeps its
    visitor's liquid, and messages of any shape posted to it by the page around it do nothing.
The other site is the same server's files under another name (localhost against the embed's
127.0.0.1), so that the browser keeps the two apart as it keeps any two sites. Every wait polls
the page until a generous deadline; none sleeps for a fixed time.

With a directory for screenshots, the screens are saved there.

usage: embed_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE [SCREENSHOTS]"""
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Firefox, Site, engine_from_arguments, open_browser  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import SNIPPET, click, shared_snippet, type_key  # noqa: E402
from kit.trace import traced_last  # noqa: E402
from kit.xsession import Checks, run_checks  # noqa: E402

check = Checks()
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core",
                   "axe.min.js")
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


# ?idle= past what a browser's timer holds (2^31 - 1 ms, about 24.8 days; a longer delay wraps to
# none at all) or past any number, and the page around the embed posting it messages of every
# shape: the visitor who took over keeps the liquid, and the embed plays on unharmed.
IDLE_TOO_LONG = ("3000000", "1e400")
POSTED = """
const frames = [...document.querySelectorAll('iframe')].map((f) => f.contentWindow);
window.posted = (window.posted || 0) + 1;
for (const w of frames) {
  for (const message of [null, undefined, 'setimmediate', {target: 'setimmediate'}, 42,
                         {frame: new ArrayBuffer(16)}, {start: {width: -1}}, 'x'.repeat(1 << 20)])
    w.postMessage(message, '*');
}
return window.posted;
"""


def check_idle_and_messages(session, site, scratch, label):
    frames = [frame(f"idle{k}", site.url + f"replay.html?embed&idle={idle}#" + fragment(LONG))
              for k, idle in enumerate(IDLE_TOO_LONG)]
    with Host(session, scratch, frames):
        for k, idle in enumerate(IDLE_TOO_LONG):
            inside = lambda source, *args: session.frame_script(f"#idle{k}", source,  # noqa: E731
                                                                 *args)
            # In view: an engine draws a frame out of view seldom.
            session.script("document.getElementById(arguments[0]).scrollIntoView()", f"idle{k}")
            check.until(f"{label}: the embed of ?idle={idle} plays",
                        lambda: inside(RUNNING + " && " + STATE + ".stepsPlayed > 0"))
            session.script(POSTED)
            loads = inside("return " + STATE + ".loads")
            click(session, f"idle{k}")
            now = check.until(f"{label}: ?idle={idle}: a press takes over",
                              lambda: inside("const s = " + STATE + "; return (s.takenOver ||"
                                             " s.loads > arguments[0]) && s;", loads))
            check(now["takenOver"] and now["loads"] == loads,
                  # read once: the press took effect (waited for); what it did is final
                  f"{label}: ?idle={idle}: the visitor keeps the liquid, not given back to the "
                  f"session at once: {now}")
            # Long enough for a timer that wrapped to none to have fired many times over.
            ticks = inside("return window.plivoraTicks")
            check.until(f"{label}: ?idle={idle}: 30 of the embed's frames pass, messages "
                        "posted to it meanwhile",
                        lambda: session.script(POSTED) and inside("return window.plivoraTicks"),
                        lambda now: now >= ticks + 30)
            seen = inside("const s = " + STATE + "; return [s.takenOver, s.loads,"
                          " document.getElementById('status').textContent];")
            check(seen[0] and seen[1] == loads,
                  # read once: 30 frames on (waited for), a timer of no delay has long fired
                  f"{label}: ?idle={idle}: the visitor keeps the liquid, not given back to the "
                  f"session at once: {seen}")
        errors = session.errors()
    check(not errors, f"{label}: no errors on the page: {errors}")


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


SIZES = ((1280, 800), (390, 844), (844, 390))
# A screen of a size: the page of another site in a frame of it, as its visitor's viewport.
SCREEN = """<!doctype html><html lang="en"><meta charset="utf-8"><title>A screen</title>
<link rel="icon" href="data:,">
<style>html, body {{ margin: 0; }} iframe {{ display: block; border: 0; }}</style>
<iframe id="screen" title="someone's page" width="{width}" height="{height}"
  src="host.html"></iframe>
"""
EMBEDDING = """<!doctype html><html lang="en"><meta charset="utf-8"><title>Someone's page</title>
<link rel="icon" href="data:,">
<p>A page of another site, with Plivora in it:</p>
{snippet}
<p>And more of their page after it.</p>
"""
# The page around the embed, once the embed is scrolled to: its viewport, whether it overflows
# sideways, and the embed's box.
AROUND = """
const frame = document.getElementById('plivora');
frame.scrollIntoView({block: 'nearest', inline: 'nearest'});
const r = frame.getBoundingClientRect(), root = document.documentElement;
return {viewport: [innerWidth, innerHeight], wide: [root.scrollWidth, root.clientWidth],
        frame: [r.left, r.top, r.width, r.height]};
"""
# The embed as it looks: its viewport and overflow, the basin's box and walls, and the link:
# its box, whether it is on top, and its contrast against what lies behind it.
LOOK = """
const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const linear = v => (v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
const rgba = c => (c.match(/[\\d.]+/g) || []).map(Number);
const luminance = c => { const [r, g, b] = rgba(c);
                         return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); };
const opaque = c => { const v = rgba(c); return v.length === 3 || (v.length === 4 && v[3] > 0); };
const behind = e => { for (let n = e; n; n = n.parentElement) {
                        const c = getComputedStyle(n).backgroundColor;
                        if (opaque(c)) return c; }
                      return 'rgb(255, 255, 255)'; };  // the page around it, white here
const root = document.documentElement, basin = document.getElementById('basin');
const link = document.getElementById('embed-link');
// The frame's document may still be the one before the embed's page, while it loads.
if (!basin || !link) return {running: false};
const walls = getComputedStyle(basin);
const shown = link.getClientRects().length > 0;
const l = box(link), at = shown ? document.elementFromPoint((l[0] + l[2]) / 2, (l[1] + l[3]) / 2)
                                : null;
const fore = getComputedStyle(link).color, back = behind(link);
const [a, b] = [luminance(fore), luminance(back)].sort((x, y) => y - x);
return {running: !!(window.Module && Module._replayState && window.plivoraFrames > 0),
        viewport: [innerWidth, innerHeight],
        overflow: [root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
        basin: box(basin), canvas: box(document.getElementById('canvas')),
        walls: [parseFloat(walls.borderLeftWidth), parseFloat(walls.borderRightWidth),
                parseFloat(walls.borderBottomWidth), walls.borderLeftColor, behind(basin.parentElement)],
        link: shown && l, onTop: !!at && (at === link || link.contains(at)),
        contrast: Math.round(100 * (a + 0.05) / (b + 0.05)) / 100, colours: [fore, back]};
"""


def axe_violations(session, frames):
    """axe-core's every rule in the frame `frames` finds, as it is now."""
    if not session.frame_script(frames, "return !!window.axe"):
        with open(AXE, encoding="utf-8") as source:
            session.frame_script(frames, source.read() + "\n;return true;")
    return session.frame_script(
        frames, "return axe.run(document, {resultTypes: ['violations']}).then(r => r.violations"
                ".map(v => v.id + ' (' + v.nodes.map(n => n.target.join(' ')).join(', ') + ')'));")


def view_png(session):
    if isinstance(session, Firefox):
        return base64.b64decode(session._ask("view"))
    return session.driver.get_screenshot_as_png()


def check_sizes(session, site, scratch, label, shots):
    """The snippet Share offers, on another site's page in a screen of each size."""
    shared = shared_snippet(session, site)
    check(SNIPPET.fullmatch(shared["snippet"]),  # read once: the wait's value, final
          f"{label}: Share offers the iframe that scales with its page: {shared['snippet'][:60]}"
          f"...{shared['snippet'][-150:]}")
    snippet = shared["snippet"].replace("<iframe ", '<iframe id="plivora" ')
    with open(os.path.join(scratch, "host.html"), "w", encoding="utf-8") as out:
        out.write(EMBEDDING.format(snippet=snippet))
    embed = ("#screen", "#plivora")
    for width, height in SIZES:
        at = f"{label}: the embed on another site's page at {width} x {height}"
        with open(os.path.join(scratch, "screen.html"), "w", encoding="utf-8") as out:
            out.write(SCREEN.format(width=width, height=height))
        with Site(scratch) as other:
            session.goto(other.url.replace("127.0.0.1", "localhost") + "screen.html")
            check.until(f"{at}: it plays", lambda: session.frame_script(embed, LOOK)["running"])

            def seen():
                return {"around": session.frame_script("#screen", AROUND),
                        "embed": session.frame_script(embed, LOOK)}

            def basin_in_view(s):
                (left, top, w, h), (vw, vh) = s["around"]["frame"], s["around"]["viewport"]
                b = s["embed"]["basin"]
                return (b[0] >= 0 and b[1] >= 0 and b[2] <= w + 0.5 and b[3] <= h + 0.5
                        and left + b[0] >= -0.5 and top + b[1] >= -0.5
                        and left + b[2] <= vw + 0.5 and top + b[3] <= vh + 0.5)

            def walled(s):
                walls = s["embed"]["walls"]
                return min(walls[:3]) >= 4 and walls[3] != walls[4]

            def link_apart(s):
                link, basin = s["embed"]["link"], s["embed"]["basin"]
                return (bool(link) and s["embed"]["onTop"] and link[0] >= 0 and link[1] >= 0
                        and link[2] <= s["embed"]["viewport"][0] + 0.5
                        and link[3] <= s["embed"]["viewport"][1] + 0.5
                        and (link[2] <= basin[0] or link[0] >= basin[2] or link[3] <= basin[1]
                             or link[1] >= basin[3]))

            for holds, message in (
                    (basin_in_view, lambda s: f"{at}: scrolled to, the basin is in view: basin "
                                              f"{s['embed']['basin']} in the frame "
                                              f"{s['around']['frame']}, the page's viewport "
                                              f"{s['around']['viewport']}"),
                    (lambda s: s["around"]["wide"][0] <= s["around"]["wide"][1]
                     and s["embed"]["overflow"] == [0, 0],
                     lambda s: f"{at}: nothing overflows: the page {s['around']['wide']}, the "
                               f"embed by {s['embed']['overflow']}"),
                    (walled, lambda s: f"{at}: the basin's walls and floor: "
                                       f"{s['embed']['walls']}"),
                    (link_apart, lambda s: f"{at}: the link outside the basin, on top: "
                                           f"{s['embed']['link']} against the basin "
                                           f"{s['embed']['basin']}, on top {s['embed']['onTop']}"),
                    (lambda s: s["embed"]["contrast"] >= 4.5,
                     lambda s: f"{at}: the link at a contrast of {s['embed']['contrast']}:1 "
                               f"({s['embed']['colours']}), 4.5:1 at least")):
                check.until(message, seen, holds)
            found = axe_violations(session, embed)
            check(found == [],  # read once: an audit of the look just waited for, which stays
                  f"{at}: axe-core finds no violation in the embed: {found}")
            if shots:
                png = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+0+0",
                                      "png:-"], input=view_png(session), capture_output=True,
                                     timeout=20).stdout
                with open(os.path.join(shots, f"{label.split()[0].lower()}-embed-{width}x"
                                              f"{height}.png"), "wb") as out:
                    out.write(png)


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch, \
            open_browser(engine, "about:blank") as session:
        label = session.label
        check_keys(session, site, scratch, label)
        # Before the sandboxed frames, whose refused loads Firefox keeps among the errors.
        check_idle_and_messages(session, site, scratch, label)
        check_refusals(session, site, scratch, label)
        check_sandbox(session, site, scratch, tool, label)
        if shots:  # room to see the largest screen whole
            if isinstance(session, Firefox):
                session._ask("viewport", width=1300, height=860)
            else:
                session.driver.set_window_size(1320, 960)
        check_sizes(session, site, scratch, label, shots)


if __name__ == "__main__":
    run_checks(main, check)
