#!/usr/bin/env python3
"""Share links at their sizes, and the replay page's fragment changed while it is open, in one
engine's browser (the link's codec is the engine's own CompressionStream and
DecompressionStream).

- A session whose link falls between 32 and 64 KiB, compressed past 32 KiB (the base64 of more
  than one chunk of bytes), is shared while the liquid moves; the link holds the session
  whole: plivora-trace plays what it holds to the digest the page showed, and so does the
  replay page that opens it.
- A session grown until its link is within a few hundred characters of 64 KiB, with the steps
  held still so that it stays the same session, is shared from addresses made longer by a
  chosen number of characters: a link of 65,535 characters is made, and plays to the page's
  digest; one of 65,536 is refused with words.
- In an open replay page, the address's fragment changed to another session plays that one; a
  change while one plays replaces it; a fragment that holds no session says so and stops what
  played; the next good one plays again.

Expected digests are plivora-trace's, for scripts written here or read out of the links. The
long session is made by calling the program's own motion callback (where a drag's moves
arrive) with the button held, thousands of moves in milliseconds. Every wait polls the page
until a generous deadline.

usage: link_limits_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser  # noqa: E402
from kit.link import fragment, session_of  # noqa: E402
from kit.pages import LivePage, ReplayPage  # noqa: E402
from kit.trace import DIGEST, traced_digest  # noqa: E402
from kit.xsession import Checks, Failure, run_checks, wait_for  # noqa: E402

check = Checks()
LONGEST_LINK = 64 * 1024  # a link must be shorter than this, in characters
CHUNK = 0x8000  # bytes: past this, the packed session is more than one chunk of base64
MIDDLE_MOVES = 13000  # moves for a link of 50,000 characters in Chromium, 54,000 in WebKit
FRAGMENT_TIMEOUT = 300  # a few hundred steps, at one a frame on a slow machine

# With the left button pressed on the canvas, `count` moves to pseudo-random canvas pixels
# through the program's motion callback. Pseudo-random, so that the session does not compress
# to nothing.
MOVES = """
const [count, seed] = arguments;
const canvas = document.getElementById('canvas'), box = canvas.getBoundingClientRect();
if (!GLUT.buttons) canvas.dispatchEvent(new MouseEvent('mousedown', {
  bubbles: true, button: 0, buttons: 1, clientX: box.left + 250, clientY: box.top + 250}));
const motion = getWasmTableEntry(GLUT.motionFunc);
let state = seed;
for (let k = 0; k < count; k++) {
  state = (state * 1103515245 + 12345) % 2147483648;
  motion(state % 500, (state >> 9) % 500);
}
"""

# The program's steps held still (the idle callback that takes them taken away), or let go
# again: while held, the session and the digest stay as they are between shares.
HOLD_STEPS = "window.heldIdle = GLUT.idleFunc; GLUT.idleFunc = null;"
FREE_STEPS = "_glutIdleFunc(window.heldIdle);"
# The page's animation frames from now on, counted in window.heldFrames.
HELD_FRAMES = ("window.heldFrames = 0;"
               "(function tick() { window.heldFrames++; requestAnimationFrame(tick); })();")
HELD_FRAME_COUNT = 30


def open_page(session, url, what, ready):
    session.goto(url)
    wait_for(what, lambda: session.script(ready), 180)  # a loaded machine takes its time


def played_digest(session, link, what):
    """Opens `link` in this browser's replay page at 64 steps a frame; the digest it ends on."""
    session.goto(link)
    page = ReplayPage(session)
    page.wait_for_program(180)  # a loaded machine takes its time
    page.faster()
    speed = page.state()["speed"]
    if speed != "64 steps a frame":
        raise Failure(f"{what}: the keys did not make it 64 steps a frame: {speed!r}")
    return page.wait_for_digest(what, interval=0.1)["digest"]


def check_link_holds(link, digest, trace_tool, scratch, what):
    path = os.path.join(scratch, "link.trace")
    try:
        inside = session_of(link)
    except Exception as error:  # base64 or deflate that does not read
        raise Failure(f"{what}: the link's fragment does not decode: {error}")
    with open(path, "wb") as out:
        out.write(inside)
    check(traced_digest(trace_tool, path) == digest,
          f"{what}: plivora-trace plays the session the link holds to the page's digest "
          f"{digest!r}")


def check_link_sizes(session, site, root, site_dir, trace_tool, scratch):
    """`root`, which `site` serves, holds the pages' folder under names of chosen lengths."""
    os.symlink(site_dir, os.path.join(root, "s"))
    open_page(session, site.url + "s/", "the page's program",
              "return !document.getElementById('share').disabled && !!GLUT.motionFunc")

    # Between 32 and 64 KiB, packed past one chunk, while the liquid moves.
    session.script(MOVES, MIDDLE_MOVES, 1)
    link, shown, message = LivePage(session).share(click=False)
    fragment_length = len((link or "#").split("#", 1)[1])
    check(link and 32 * 1024 < len(link) < LONGEST_LINK and fragment_length > (4 * CHUNK + 2) // 3
          and DIGEST.match(shown),
          f"{session.label}: a link between 32 and 64 KiB, of more than {CHUNK} packed bytes: "
          f"{len(link or '')} characters, {message!r}")
    check_link_holds(link, shown, trace_tool, scratch, "a link between 32 and 64 KiB")
    middle = (link, shown)

    # Near the limit: grown with the steps held, until the link is a few hundred characters
    # short of it, estimating the moves needed from the characters the last ones added.
    session.script(HOLD_STEPS)
    per_move = fragment_length / MIDDLE_MOVES  # the steps' lines are a small part of it
    before, added, seed = len(link), int((LONGEST_LINK - 150 - len(link)) / per_move * 0.8), 2
    while True:
        session.script(MOVES, added, seed)
        seed += 1
        link, shown, message = LivePage(session).share(click=False)
        if link is None or len(link) >= LONGEST_LINK:
            raise Failure(f"brought from {before} characters toward the limit, the link was "
                          f"refused or too long: {len(link or '')} characters, {message!r}")
        if len(link) > LONGEST_LINK - 250 or seed > 8:
            break
        per_move = (len(link) - before) / added
        before, added = len(link), max(1, int((LONGEST_LINK - 150 - len(link)) / per_move))
    check(LONGEST_LINK - 250 < len(link) < LONGEST_LINK,
          f"the held session's link is near the limit: {len(link)} characters")
    # Held, the program draws no frames of its own to count: the page's animation frames are
    # counted instead, enough of them that steps still taken would have moved the digest.
    session.script(HELD_FRAMES)
    wait_for("animation frames with the steps held",
             lambda: session.script("return window.heldFrames") >= HELD_FRAME_COUNT, 180)
    still = session.script("return Module.UTF8ToString(Module._pageDigest()).trim()")
    check(still == shown,  # read once: steps held, and frames have passed in which they would run
          f"and the steps are held: the digest stays {shown!r}")
    held = shown  # the held session's digest, the one its links must play to

    # The same session from addresses longer by a chosen number of characters.
    near = len(link)
    for length, made in ((LONGEST_LINK - 1, True), (LONGEST_LINK, False)):
        folder = "s" + "p" * (length - near)
        if not os.path.exists(os.path.join(root, folder)):
            os.symlink(site_dir, os.path.join(root, folder))
        session.script("history.replaceState(null, '', arguments[0])", f"/{folder}/")
        link, digest, message = LivePage(session).share(click=False)
        if made:
            check(link and len(link) == length and
                  link.startswith(f"{site.url}{folder}/replay.html#") and digest == held,
                  f"a link of {length} characters is made: {len(link or '')}, {message!r}")
            at_limit = link
        else:
            check(link is None and message == "too long for a link: save it instead",
                  f"a link of {length} characters is refused with words: "
                  f"{len(link or '')} characters made, {message!r}")
    check_link_holds(at_limit, held, trace_tool, scratch, "a link of 65,535 characters")
    session.script(FREE_STEPS)

    for (link, digest), what in ((middle, "the link between 32 and 64 KiB"),
                                 ((at_limit, held), "the link of 65,535 characters")):
        replayed = played_digest(session, link, what)
        check(replayed == digest,
              f"{session.label}: the replay page plays {what} to the page's digest: "
              f"{replayed!r}")


def check_fragment_changes(session, base, trace_tool, scratch):
    scripts = {
        "first": b"button 0 0\nmotion 300 380\nstep 120\nbutton 0 1\ndigest\n",
        "second": b"button 2 0\nmotion 200 420\nstep 90\nbutton 2 1\ndigest\n",
    }
    expected = {}
    for name, text in scripts.items():
        path = os.path.join(scratch, name + ".trace")
        with open(path, "wb") as out:
            out.write(text)
        expected[name] = traced_digest(trace_tool, path)
    check(expected["first"] != expected["second"], "the two sessions end in different states")

    def change_to(data):
        session.script("location.hash = arguments[0]", data)

    def plays(name, what):
        # Taken up within a minute (the status counts its steps, or it has already ended),
        # then played to its end however long that takes.
        steps = f" of {scripts[name].split(b'step ')[1].split()[0].decode()}"
        wait_for(f"{what}: the session to be taken up", lambda: (
            lambda state: steps in state["status"] or state["digest"] == expected[name])(
                ReplayPage(session).state()), 60)
        digest = ReplayPage(session).wait_for_state(
            f"{what}: the digest {expected[name]}", {"digest": expected[name]},
            FRAGMENT_TIMEOUT, 0.1)["digest"]
        check(digest == expected[name], f"{session.label}: {what}: {digest!r}")

    open_page(session, base + "replay.html#" + fragment(scripts["first"]),
              "the replay page's program",
              "return typeof Module === 'object' && !!Module._replayState")
    plays("first", "the session in the address plays")
    change_to(fragment(scripts["second"]))
    plays("second", "the fragment changed in the open page: the new session plays")

    change_to(fragment(b"step 10000000\n"))
    wait_for("the long session to play", lambda: ReplayPage(session).state()["status"].startswith(
        "step "), 60)
    change_to(fragment(scripts["first"]))
    plays("first", "changed while one plays, the new one replaces it")

    change_to("not*base64")
    check.until(lambda state: f"a fragment that holds no session says so, and nothing plays: "
                              f"{state}",
                ReplayPage(session).state,
                lambda state: state["message"] == "this link holds no session: its fragment is"
                " not base64url" and state["status"] == "No script yet" and not state["digest"])
    change_to(fragment(scripts["second"]))
    plays("second", "the next good fragment plays again")
    check.until("and the message has gone", lambda: ReplayPage(session).state()["message"],
                lambda message: not message)


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, trace_tool = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as scratch, \
            Site(root) as site:
        with open_browser(engine, "about:blank") as session:
            check_link_sizes(session, site, root, site_dir, trace_tool, scratch)
            check_fragment_changes(session, site.url + "s/", trace_tool, scratch)


if __name__ == "__main__":
    run_checks(main, check)
