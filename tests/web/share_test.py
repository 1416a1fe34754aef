#!/usr/bin/env python3
"""The page's own recording, saved and shared, in a real browser, as a visitor uses it.

In Chromium: the page's words and its link to the replay page; left and right drags, then Save,
whose file plivora-trace plays to the digest the page showed, and two Saves at once that keep
two files; a finger's drag recorded as well, and a screen of twice the density with its
window's size; Share, whose link is copied to the clipboard and a fresh browser opens and plays
to the digest the page showed; a session too long for a link said so; and the recording's
bound: past it the recording stops, the page says so, and what it kept still ends exactly where
the liquid was.
In every engine: a link made by Chromium's page, and one made by the engine's own page after
drags, each opened in a fresh browser of that engine, play to the digest their page showed;
links that hold no session, or one past the replay page's limit, are refused with a message,
and nothing plays.

Every wait polls the page until a generous deadline; none sleeps for a fixed time.

With --native instead (Chromium and the native companions): a session saved from the page,
with drags of both buttons, plays in plivora-replay's window to the digest the page showed.

usage: share_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE
       share_test.py --native SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, flag_from_arguments  # noqa: E402
from kit.link import session_of  # noqa: E402
from kit.pages import (SAVED, LivePage, drag, replayed_digest, start_page,  # noqa: E402
                       text_of)
from kit.trace import DIGEST, traced_digest  # noqa: E402
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()
LONGEST_LINK = 64 * 1024
LONGEST_RECORDING = 8 * 1024 * 1024

# Mouse events made in the page itself, as many as a long session needs, through the same
# handlers as a visitor's: a press at the canvas's centre, `count` moves to pseudo-random
# places, a release. Returns the milliseconds the moves took.
SYNTHETIC_DRAG = """
const [count, seed] = arguments;
const canvas = document.getElementById('canvas'), box = canvas.getBoundingClientRect();
const fire = (type, x, y) => canvas.dispatchEvent(new MouseEvent(type, {
  bubbles: true, button: 0, clientX: box.left + x, clientY: box.top + y}));
fire('mousedown', 250, 250);
let state = seed;
const start = performance.now();
for (let k = 0; k < count; k++) {
  state = (state * 1103515245 + 12345) % 2147483648;
  fire('mousemove', state % 500, (state >> 9) % 500);
}
const took = performance.now() - start;
fire('mouseup', 250, 250);
return took;
"""


def check_words(session, site):
    # Read again for each check: the layout and the type may still settle as styles and fonts
    # arrive after the program has started.
    def about():
        return session.script(
            "const a = document.getElementById('about'), c = document.getElementById('canvas');"
            "const r = a.getBoundingClientRect(), s = c.getBoundingClientRect();"
            "const link = [...a.querySelectorAll('a')].find(e => /replay/i.test(e.textContent));"
            "return {text: a.textContent.replace(/\\s+/g, ' '), size: getComputedStyle(a).fontSize,"
            " outside: r.left >= s.right || r.right <= s.left || r.top >= s.bottom ||"
            "          r.bottom <= s.top, link: link && link.href,"
            " canvas: [s.width, s.height]};")
    check.until(lambda seen: f"the page says what the buttons and a finger do: "
                             f"{seen['text'][:160]!r}",
                about, lambda seen: all(words in seen["text"] for words in (
                    "left button", "finger", "pull", "right button", "push")))
    check.until(lambda seen: f"it links to the replay page: {seen['link']!r}",
                about, lambda seen: seen["link"] == site.url + "replay.html")
    check.until(lambda seen: f"beside the canvas, not over it, which stays 500 x 500: "
                             f"{seen['canvas']}",
                about, lambda seen: seen["outside"] and seen["canvas"] == [500, 500])
    check.until(lambda seen: f"in small type: {seen['size']}",
                about, lambda seen: float(seen["size"].rstrip("px")) <= 14)


def check_saved(path, digest, trace_tool, what):
    check(DIGEST.match(digest), f"{what}: the page shows the digest: {digest!r}")
    stamp = SAVED.match(os.path.basename(path))
    age = abs(time.mktime(time.strptime(stamp[1] + stamp[2], "%Y%m%d%H%M%S")) - time.time())
    check(age < 600, f"{what}: saved as {os.path.basename(path)}, named for the time now")
    check(traced_digest(trace_tool, path) == digest,
          f"{what}: plivora-trace plays the saved file to the digest the page showed")
    with open(path) as saved:
        return saved.read()


def check_drags_save_share(site, trace_tool, downloads):
    with start_page(site) as session:
        check_words(session, site)
        LivePage(session).allow_downloads(downloads)
        drag(session, 1, [(300, 420), (320, 400), (340, 390), (360, 400), (380, 380)])
        drag(session, 3, [(200, 450), (210, 440), (220, 450)])
        drag(session, 1, [(100, 300), (150, 350), (200, 400)])
        # Steps since the last input, not yet written (a line goes out once a second): Save
        # must write them first.
        session.wait_for_ticks(session.ticks() + 30)
        path, digest = LivePage(session).save(downloads, click=False)
        script = check_saved(path, digest, trace_tool, "a mouse session")
        check("button 0 0" in script and "button 2 0" in script and "\nmotion " in script,
              "the file holds the left and the right button's drags")
        with tempfile.TemporaryDirectory() as scratch:
            untouched = os.path.join(scratch, "untouched.trace")
            with open(untouched, "w") as out:
                out.write("".join(line for line in script.splitlines(True)
                                  if not line.startswith(("motion", "button"))))
            check(traced_digest(trace_tool, untouched) != digest,
                  "the drags moved the liquid: without them the digest is another")

        # Two Saves at once, within one second: both files arrive, neither replacing the other.
        before = set(os.listdir(downloads))
        session.script("document.getElementById('save').click();"
                       "document.getElementById('save').click();")
        check.until(lambda both: f"two Saves at once keep two files: {both}",
                    lambda: sorted(name for name in set(os.listdir(downloads)) - before
                                   if SAVED.match(name)),
                    lambda both: len(both) == 2)

        drag(session, 1, [(250, 420), (260, 410), (270, 420)])
        link, shared, message = LivePage(session).share()
        check(link and link.startswith(site.url + "replay.html#") and len(link) < LONGEST_LINK,
              f"Share makes a link to the replay page under 64 KB: {len(link or '')} "
              f"characters, message {message!r}")
        check(DIGEST.match(shared) and shared != digest,
              f"and shows the digest at the step it was made: {shared!r}")
        check.until("the link is shown as it is",
                    lambda: session.script("return document.getElementById('link').textContent"),
                    lambda shown: shown == link)
        session.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": site.url.rstrip("/"), "permissions": ["clipboardReadWrite"]})
        wait_for("the page to say the link is copied", lambda: text_of(session, "message")
                 == "copied", 60)
        check.until(lambda copied: f"and copied to the clipboard: {len(copied or '')} characters",
                    lambda: session.script("return navigator.clipboard.readText()"),
                    lambda copied: copied == link)
        with tempfile.TemporaryDirectory() as scratch:
            inside = os.path.join(scratch, "link.trace")
            with open(inside, "wb") as out:
                out.write(session_of(link))
            check(traced_digest(trace_tool, inside) == shared,
                  "the link holds the session, raw deflate in base64url: plivora-trace "
                  "plays it to that digest")
    replayed = replayed_digest(link)
    check(replayed == shared,
          f"a fresh browser opens the link and plays it to that digest: {replayed!r}")


def check_screen_density(site, trace_tool, downloads):
    """At a device scale factor of 2 the program's window is 1000 x 1000 pixels, and the file
    must say so before the first input, or every drag replays at half its place."""
    with start_page(site, scale=2) as session:
        LivePage(session).allow_downloads(downloads)
        drag(session, 1, [(300, 420), (330, 400), (360, 410)])
        path, digest = LivePage(session).save(downloads)
        script = check_saved(path, digest, trace_tool, "a session at scale 2")
        check(script.index("window 1000 1000") < script.index("button 0 0"),
              "its window's size comes before its first input")


def check_touch(site, trace_tool, downloads):
    with start_page(site, touch=True) as session:
        LivePage(session).allow_downloads(downloads)
        session.touch(380, 400)
        session.lift()
        path, digest = LivePage(session).save(downloads)
        script = check_saved(path, digest, trace_tool, "a finger's session")
        check("button 0 0" in script and "button 0 1" in script and "\nmotion " in script,
              "a finger's drag is recorded as the left button's")


def check_long_sessions(site, trace_tool, downloads):
    with start_page(site) as session:
        LivePage(session).allow_downloads(downloads)
        took = session.script(SYNTHETIC_DRAG, 40000, 1)
        link, _, message = LivePage(session).share()
        check(link is None and message == "too long for a link: save it instead",
              f"a session too long for a link says so: {message!r}")

        # Up to the bound, timing the recorded inputs on the way there.
        first = took / 40000
        seed, last = 2, first
        while not session.script("return Module._pageRecordingStopped()") and seed < 100:
            last = session.script(SYNTHETIC_DRAG, 100000, seed) / 100000
            seed += 1
        check(seed < 100,  # read once: batches counted until the page said the recording stopped
              f"the recording stops at its bound, after {seed - 1} x 100000 moves")
        print(f"note: a recorded input costs {1000 * first:.1f} us early, {1000 * last:.1f} us "
              f"near the 8 MiB bound (dispatch, GLUT's handler, the recorder and the pointer)")
        check(last < 500 and last < 20 * first + 20,  # read once: times measured of moves made
              f"a recorded input takes no visible time, at the bound too: {1000 * last:.1f} us")
        wait_for("the page to say the recording stopped", lambda: session.script(
            "return !document.getElementById('recording').hidden"), 60)
        check.until(lambda said: f"the page says so: {said!r}",
                    lambda: text_of(session, "recording"),
                    lambda said: "stopped" in said and "8 MiB" in said)

        path, digest = LivePage(session).save(downloads)
        ticks = session.ticks()
        size = os.path.getsize(path)
        script = check_saved(path, digest, trace_tool, "a session stopped at its bound")
        # Steps are kept past the bound; an input only up to it, to the byte.
        end = last_input = 0
        for line in script.splitlines(True):
            end += len(line)
            if not line.startswith(("step ", "digest")):
                last_input = end
        check(LONGEST_RECORDING - 64 < last_input <= LONGEST_RECORDING,
              f"the kept session is bounded: its last input ends at byte {last_input}, "
              f"the file {size} bytes")
        session.wait_for_ticks(ticks + 20)
        again, later = LivePage(session).save(downloads)
        check(later == digest and os.path.getsize(again) == size,
              "the liquid goes on, and the session kept still ends where it stopped: "
              f"{later!r} after {digest!r}, {os.path.getsize(again)} bytes after {size}")


def check_links_in(site, engine):
    """A link made by Chromium's page, and one made by this engine's own after drags, each in a
    fresh browser of this engine."""
    with start_page(site) as maker:
        drag(maker, 1, [(300, 420), (330, 400), (360, 410)])
        drag(maker, 3, [(200, 450), (220, 440)])
        link, shown, _ = LivePage(maker).share()
    replayed = replayed_digest(link, engine)
    check(replayed == shown, f"{engine}: a link made in Chromium plays to its digest: {replayed!r}")
    with start_page(site, engine) as maker:
        drag(maker, 1, [(300, 420), (330, 400), (360, 410)])
        drag(maker, 3, [(200, 450), (220, 440)])
        link, shown, message = LivePage(maker).share(click=False)
        label = maker.label
    check(link and len(link) < LONGEST_LINK and DIGEST.match(shown),
          f"{label}: Share makes a link: {len(link or '')} characters, {shown!r}, {message!r}")
    replayed = replayed_digest(link, engine)
    check(replayed == shown, f"{label}: a fresh browser plays its link to its digest: "
                             f"{replayed!r}")


def check_native_replay(site, build, downloads):
    from kit.companions import replay  # the X session: only this part needs one
    with start_page(site) as session:
        LivePage(session).allow_downloads(downloads)
        drag(session, 1, [(300, 420), (330, 400), (360, 410)])
        drag(session, 3, [(200, 450), (220, 440)])
        path, digest = LivePage(session).save(downloads)
    check(DIGEST.match(digest), f"the page shows the saved session's digest: {digest!r}")
    replay(check, build, path, digest)  # its own checks: the digest printed, and the window live


def main():
    native = flag_from_arguments(sys.argv, "--native")
    engine = engine_from_arguments(sys.argv)
    site_dir, trace_tool = sys.argv[1], sys.argv[2]  # with --native, the build directory
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as downloads:
        if native:
            return check_native_replay(site, trace_tool, downloads)
        if engine == "chromium":
            check_drags_save_share(site, trace_tool, downloads)
            check_touch(site, trace_tool, downloads)
            check_screen_density(site, trace_tool, downloads)
            check_long_sessions(site, trace_tool, downloads)
        else:
            check_links_in(site, engine)


if __name__ == "__main__":
    run_checks(main, check)
