#!/usr/bin/env python3
"""The replay page's GIF and its embed page, in one real browser engine as a visitor uses them.

The GIF of the shipped session's first 600 steps, made with the page's button: decoded by
Pillow, it has 600 frames of 500 x 344 (the view's lowest 344 rows), each shown 2 hundredths;
its last frame has as many particle pixels as the page's own canvas at step 600 (within the
outline's length, the pixels the outline may hide) and differs from it in few pixels, far fewer
than the canvas one step earlier does; its comment holds plivora-trace's digest at step 600;
the file is named plivora-YYYYMMDD-HHMMSS.gif; plivora-replay --gif of the same span makes as
many frames of the same crop and delays, with the same comment, each frame differing from the
page's in a few pixels at most. While it encodes, the page goes on drawing:
the longest gaps between its frames, with and without a GIF, are reported, and only a freeze
(seconds, and twice the page's own longest) fails. A second
GIF, at half size, is cancelled partway: the page says so, and nothing is left running. A span
past 60 s of frames is refused in words before any work starts, and so are an empty one, one
past the session's last step, and any once the replay has been taken over.
A span typed into the fields before any session has come is kept when it comes, the estimate
following the fields as they are typed; each session loaded after that has the span reset to
its own steps (at most 3000), and the page says so.
Then the embed page: the live page's Share offers the iframe for it; put in a page of another
site (served on another port, as localhost), it plays to the digest the live page showed, shows
only the canvas and the "Plivora" link, and plays the session again; with ?embed=live it goes on
live.

Every wait polls the page until a generous deadline; none sleeps for a fixed time.

usage: gif_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import base64
import hashlib
import io
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from selenium.webdriver.common.keys import Keys  # noqa: E402

from kit.browser import Firefox, Site, engine_from_arguments, open_browser  # noqa: E402
from kit.gif_file import (CROP, DELAY_MS, DIGEST, OUTLINE_PIXELS, WALL, WALLS,  # noqa: E402
                          basin, check_differences, differing, first_steps, gif_comment,
                          particle_pixels, script_digest)
from kit.pages import SNIPPET, ReplayPage, click, type_key  # noqa: E402
from kit.pages import shared_snippet as snippet_of  # noqa: E402
from kit.pages import gif_fields as fields  # noqa: E402
from kit.xsession import Checks, Failure, Session, run_checks, wait_for  # noqa: E402

check = Checks()
TIMEOUT = 900            # a slow machine's software renderer draws a few frames a second at least
STEPS = 600
LONGEST = 3000           # 60 s of frames
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"  # the replay page's record
FREEZE_MS = 3000         # a gap this long is a freeze, unless the page has such gaps alone
NAME = re.compile(r"^plivora-\d{8}-\d{6}(-\d+)?\.gif$")  # as Save names a file
FIRST = os.path.normpath(os.path.join(here, "..", "..", "docs", "sessions", "first.trace"))


def gif_state(session):
    return session.script(
        "const t = id => document.getElementById(id).textContent.trim();"
        "return {about: t('gif-about'), message: t('gif-message'), frames: document"
        ".querySelectorAll('iframe').length, busy: !document.getElementById('gif-cancel')"
        ".hidden, made: !!window.plivoraGif, written: document.getElementById('gif-progress')"
        ".value};")


# The page's frames while it encodes, by their requestAnimationFrame timestamps.
WATCH_FRAMES = """
window.plivoraGaps = [];
let last = null;
const tick = (now) => {
  if (last !== null) plivoraGaps.push(now - last);
  last = now;
  if (!window.plivoraGif) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""


def canvas_at_step(session, steps):
    """The page's own canvas after `steps` of its script's steps: paused, from the start, one
    step at a time (the player may take a frame for the lines before a step)."""
    session.script("if (!" + STATE + ".paused) Module._replayTogglePause();"
                   "Module._replayRestart();")
    wait_for(f"the page at step {steps}", lambda: session.script(
        "const [n] = arguments;"
        "for (let k = 0; k < 64 && " + STATE + ".stepsPlayed < n; k++) Module._replayStepOnce();"
        "return " + STATE + ".stepsPlayed === n;", steps), TIMEOUT, interval=0.05)
    # Paused, the picture stops changing once the step is drawn: wait until two pictures a few
    # frames apart agree, rather than trusting any one frame to be the step's.
    def settled():
        session.wait_for_ticks(session.ticks() + 2)
        first = bytes(session.screenshot().data)
        session.wait_for_ticks(session.ticks() + 2)
        shot = session.screenshot()
        return bytes(shot.data) == first and shot
    shot = wait_for(f"the picture at step {steps} to hold still", settled, TIMEOUT, interval=0.05)
    image = Image.frombytes("RGB", (shot.width, shot.height), bytes(shot.data))
    return image.crop((0, 500 - CROP[1], 500, 500))


def check_gif(session, build, engine):
    expected = script_digest(build, first_steps(FIRST, STEPS))
    wait_for("the session to load", lambda: session.script(
        "return !document.getElementById('gif-make').disabled"), TIMEOUT)
    fields(session, **{"from": 1, "to": STEPS, "half": False})
    check.until(lambda about: f"{engine}: before it starts the page says how long and how large: "
                              f"{about!r}",
                lambda: gif_state(session)["about"],
                lambda about: about.startswith(f"{STEPS} frames, 12.0 s, 512 x 350, about "))
    # The page's own gaps first, without a GIF, to set those while it encodes against.
    session.script(WATCH_FRAMES)
    wait_for("120 frames without a GIF", lambda: session.script(
        "return plivoraGaps.length") >= 120, TIMEOUT, interval=0.2)
    alone = sorted(session.script("return plivoraGaps.splice(0)"))
    print(f"{engine}: without a GIF, the longest of {len(alone)} gaps {alone[-1]:.0f} ms, 99 % "
          f"under {alone[int(0.99 * (len(alone) - 1))]:.0f} ms, {sum(g > 100 for g in alone)} "
          "over 100 ms")
    drawn = session.frames()
    session.script("document.getElementById('gif-make').click()")
    state = wait_for("the GIF", lambda: (lambda s: s if s["made"] or (
        s["message"] and not s["busy"]) else None)(gif_state(session)), TIMEOUT, interval=0.5)
    check(state["made"] and state["message"].startswith("made: "),
          # read once: the wait's value: made, or its job over, and neither changes after
          f"{engine}: the GIF is made: {state}")
    if not state["made"]:
        return
    made = session.script("const g = plivoraGif; let s = '';"
                          "for (let k = 0; k < g.bytes.length; k += 0x8000)"
                          "  s += String.fromCharCode.apply(null, g.bytes.subarray(k, k + 0x8000));"
                          "return {name: g.name, data: btoa(s), gaps: plivoraGaps};")
    blob = base64.b64decode(made["data"])
    gaps = sorted(made["gaps"])
    longest = gaps[-1] if gaps else None
    print(f"{engine}: {len(blob)} bytes; while encoding {len(gaps)} frames, the longest gap "
          f"{longest:.0f} ms, 99 % under {gaps[int(0.99 * (len(gaps) - 1))]:.0f} ms, "
          f"{sum(g > 100 for g in gaps)} over 100 ms" if gaps else f"{engine}: no frames seen")
    # A freeze is far longer than the page's own longest gap without a GIF: a loaded machine
    # makes both long alike.
    limit = max(FREEZE_MS, 2 * alone[-1])
    check(len(gaps) >= 10 and session.frames() > drawn and longest < limit,
          # read once: the gaps were timed while it encoded, now over; frames only grow
          f"{engine}: the page kept drawing while the GIF was made ({len(gaps)} frames, "
          f"longest gap {longest:.0f} ms, a freeze past {limit:.0f} ms)")
    check_differences(check, engine, blob, basin(CROP))
    ten_seconds = len(blob) * 500 / STEPS
    check(ten_seconds < 4e6, f"{engine}: 10 s of frames at full size is about {ten_seconds:.0f} "
                             "bytes, under 4 MB")  # read once: the made GIF's bytes
    check(NAME.match(made["name"]),  # read once: the made GIF's name, given with its bytes
          f"{engine}: the file's name: {made['name']!r}")
    comment = gif_comment(blob)
    check(expected in comment.split("\n"),  # read once: the made GIF's bytes
          f"{engine}: the comment {comment!r} holds plivora-trace's {expected!r} at step {STEPS}")
    gif = Image.open(io.BytesIO(blob))
    check(gif.n_frames == STEPS and gif.size == basin(CROP),  # read once: the made GIF's bytes
          f"{engine}: {gif.n_frames} frames of {gif.size} ({STEPS} of {basin(CROP)}, the crop "
          "in its basin)")
    delays = set()
    for k in range(gif.n_frames):
        gif.seek(k)
        delays.add(gif.info.get("duration"))
    check(delays == {DELAY_MS}, f"{engine}: every frame's delay is {DELAY_MS} ms: {delays}")
    gif.seek(gif.n_frames - 1)
    last = gif.convert("RGB").crop((WALLS, 0, WALLS + CROP[0], CROP[1]))  # the drawing
    canvas = canvas_at_step(session, STEPS)
    before = canvas_at_step(session, STEPS - 1)
    ours, theirs = particle_pixels(last), particle_pixels(canvas)
    off, off_before = differing(last, canvas), differing(last, before)
    print(f"{engine}: particle pixels {ours} in the GIF, {theirs} on the canvas; "
          f"{off} pixels differ from step {STEPS}, {off_before} from step {STEPS - 1}")
    check(abs(ours - theirs) <= OUTLINE_PIXELS,  # read once: the GIF's bytes, the still canvas
          f"{engine}: the last frame's particle pixels {ours} against the canvas's {theirs}")
    check(off < off_before / 4,  # read once: the GIF's bytes, and the canvas held still
          f"{engine}: the last frame is step {STEPS}'s: {off} pixels differ from it, "
          f"{off_before} from step {STEPS - 1}'s")
    check_same_as_desktop(blob, build, engine)


def gif_frames(blob):
    """Each frame of the GIF as shown (RGB), and its delay."""
    gif = Image.open(io.BytesIO(blob))
    for k in range(gif.n_frames):
        gif.seek(k)
        yield gif.convert("RGB"), gif.info.get("duration")


def check_same_as_desktop(blob, build, engine):
    """What the README says the page's GIF (its bare drawing) and plivora-replay --gif's share,
    for the same session and span: as many frames, of the same crop, each with the same delay, and the same
    comment (the span and the digest at its last step). The two draw with different renderers,
    so a few pixels of a frame may differ (and the bytes do): the most in any frame is
    reported, and held under 1 % of the frame."""
    replay = os.path.join(build, "plivora-replay")
    if not os.path.exists(replay):  # a build without the windowed programs has no desktop GIF
        print(f"note: {engine}: no plivora-replay in {build}, so no desktop GIF to compare")
        return
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "desktop.gif")
        display = Session(replay)
        try:
            run = subprocess.run([replay, "--gif", out, "--steps", f"1-{STEPS}", FIRST],
                                 env=display.env, capture_output=True, timeout=TIMEOUT)
        finally:
            display.close()
        check(run.returncode == 0, f"{engine}: plivora-replay --gif of the same span: exit "
                                   f"{run.returncode}, {run.stderr.decode()!r}")
        desktop = open(out, "rb").read()
    # The page's frames in their basin, its walls cut away: inside them each is the bare
    # canvas's frame (check_basin_frames holds that), which the desktop writes.
    page = [(frame.crop((WALLS, 0, WALLS + CROP[0], CROP[1])), delay)
            for frame, delay in gif_frames(blob)]
    window = list(gif_frames(desktop))
    check(len(page) == len(window) and page[0][0].size == window[0][0].size
          and [d for _, d in page] == [d for _, d in window],
          # read once: both GIFs' bytes, whole
          f"{engine}: the page's GIF and the desktop's: {len(page)} and {len(window)} frames, "
          f"{page[0][0].size} and {window[0][0].size}, the same delays each")
    check(gif_comment(blob) == gif_comment(desktop),  # read once: both GIFs' bytes, whole
          f"{engine}: the same comment: {gif_comment(blob)!r} and {gif_comment(desktop)!r}")
    area = CROP[0] * CROP[1]
    differ = [ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
              .histogram()[255] for (a, _), (b, _) in zip(page, window)]
    worst = max(range(len(differ)), key=differ.__getitem__)
    print(f"{engine}: the page's frames against the desktop's: {sum(differ) / len(differ):.0f} "
          f"pixels differ on average, at most {differ[worst]} (frame {worst + 1}); "
          f"{len(blob)} and {len(desktop)} bytes")
    check(differ[worst] < area / 100,  # read once: both GIFs' bytes, whole
          f"{engine}: every frame as the desktop draws it but for a few pixels: at most "
          f"{differ[worst]} of {area} differ")


def made_gif(session, engine, what, **span):
    """The GIF of `span` (as gif_fields takes it) made with the page's button: its bytes."""
    fields(session, **span)
    wait_for("Make a GIF to be offered", lambda: session.script(
        "return !document.getElementById('gif-make').disabled"), TIMEOUT, interval=0.05)
    session.script("window.plivoraGif = null; document.getElementById('gif-make').click()")
    state = wait_for(what, lambda: (lambda s: s if s["made"] or (
        s["message"] and not s["busy"]) else None)(gif_state(session)), TIMEOUT, interval=0.2)
    check(state["made"],  # read once: the wait's value, the job over
          f"{engine}: {what} is made: {state}")
    return bytes(session.script("return Array.from(plivoraGif.bytes)")) if state["made"] else b""


# Steps 1 to 40 of the shipped session at full size on the bare canvas, as the page made every
# GIF before the basin was drawn around its frames, in each engine with the software renderer
# the tests run (each engine's rasterizes the particles' edges a little differently).
BARE_SPAN = {"from": 1, "to": 40, "half": False}
BARE_SHA256 = {
    "chromium": "aa72a1c22af74408525b3444fbacba248a91bb1a4cd95580e0889da4cfe612dc",
    "firefox": "3c8bf4c9c7b7b718632653493bb83dc51cece75f8ea7697e14816561b7443306",
    "webkit": "27f78cf9e980b2f33caff8e87facbe07237063ec41ece3b29743cfe1225f6c5b",
}


def check_basin_frames(session, engine):
    """By default a GIF's frames show the basin as the page draws it, the walls and floor
    around the drawing; "bare canvas" gives the drawing alone, byte for byte as before."""
    bare = made_gif(session, engine, "the bare canvas's GIF", **BARE_SPAN, bare=True)
    walled = made_gif(session, engine, "the basin's GIF", **BARE_SPAN, bare=False)
    if not bare or not walled:
        return
    digest = hashlib.sha256(bare).hexdigest()
    check(digest == BARE_SHA256[engine],  # read once: the made GIF's bytes
          f"{engine}: the bare canvas's GIF of steps 1 to 40 is the same bytes as before: "
          f"sha256 {digest}, {len(bare)} bytes")
    plain, framed = Image.open(io.BytesIO(bare)), Image.open(io.BytesIO(walled))
    size = basin(CROP)
    check(plain.size == CROP and framed.size == size and framed.n_frames == plain.n_frames == 40
          and gif_comment(walled) == gif_comment(bare),  # read once: the made GIFs' bytes
          f"{engine}: the basin's GIF is {framed.n_frames} frames of {framed.size} "
          f"(40 of {size}), the bare one {plain.n_frames} of {plain.size}, the same comment")
    if framed.size != size:
        return
    wrong = []
    for k in range(framed.n_frames):
        plain.seek(k)
        framed.seek(k)
        inner, outer = plain.convert("RGB"), framed.convert("RGB")
        walls = [outer.crop(box) for box in ((0, 0, WALLS, size[1]),
                                             (size[0] - WALLS, 0, size[0], size[1]),
                                             (0, CROP[1], size[0], size[1]))]
        if any(set(wall.getdata()) != {WALL} for wall in walls):
            wrong.append((k, "walls", sorted(set().union(*(set(w.getdata()) for w in walls)))))
        drawing = outer.crop((WALLS, 0, WALLS + CROP[0], CROP[1]))
        if drawing.tobytes() != inner.tobytes():
            wrong.append((k, "drawing", differing(drawing, inner)))
    check(not wrong,  # read once: the made GIFs' bytes
          f"{engine}: every frame has the walls' colour {WALL} around the bare frame's drawing, "
          f"unchanged: {wrong[:4]}")


def check_cancel_and_bounds(session, engine):
    session.script("if (" + STATE + ".paused) Module._replayTogglePause();")
    made = session.script("return plivoraGif.name")
    fields(session, **{"from": 1, "to": 2000, "half": True})
    session.script("document.getElementById('gif-make').click()")
    wait_for("the half-size GIF to be under way", lambda: gif_state(session)["written"] > 5,
             TIMEOUT, interval=0.1)
    session.script("document.getElementById('gif-cancel').click()")
    state = wait_for("Cancel to stop it", lambda: (lambda s: s if not s["busy"] else None)(
        gif_state(session)), 60, interval=0.1)
    check(state["message"] == "the GIF was cancelled" and state["frames"] == 0
          # read once: its job is over (waited for), and none is left to make another GIF
          and session.script("return plivoraGif.name") == made,
          f"{engine}: Cancel stops the GIF and leaves nothing running: {state}")
    total = session.script("return " + STATE + ".stepsInScript")
    # Each case's words name its own span, so that the last case's words cannot pass for it.
    longest = "a GIF holds at most 60 s, 3000 steps; steps 1 to {0} are {0}"
    for start, end, words in ((1, LONGEST + 1, longest.format(LONGEST + 1)),
                              (1, total, longest.format(total)),
                              (500, 499, "the first no later than the last"),
                              (total - 9, total + 1, f"choose steps from 1 to {total}, ")):
        fields(session, **{"from": start, "to": end, "half": False})
        # The page says what a span is as its fields change.
        about = wait_for(f"the page to say what steps {start} to {end} are", lambda: (
            lambda a: a if words in a else None)(gif_state(session)["about"]), 60, interval=0.05)
        # The button comes back once the page is ready again after the cancelled GIF.
        wait_for("Make a GIF to be offered", lambda: session.script(
            "return !document.getElementById('gif-make').disabled"), TIMEOUT, interval=0.05)
        session.script("document.getElementById('gif-make').click()")
        # The click's own handler refuses, before it returns; work begun would show by now.
        session.wait_for_ticks(session.ticks() + 2, TIMEOUT)
        state = gif_state(session)
        check(words in about and state["message"].startswith("refused: ") and words in
              # read once: said in the click's handler, and two frames on nothing has begun
              state["message"] and not state["busy"] and state["frames"] == 0,
              f"{engine}: steps {start} to {end} are refused in words before any work: {about!r}, "
              f"{state}")


HOST = """<!doctype html><meta charset="utf-8"><title>Someone's page</title>
<link rel="icon" href="data:,">
<p>A page of another site, with Plivora in it:</p>
{snippet}
"""


def shared_snippet(session, site, engine):
    """The live page's Share, after some frames: its iframe snippet and the digest it showed."""
    shared = snippet_of(session, site, TIMEOUT)
    check(SNIPPET.fullmatch(shared["snippet"]) and DIGEST.fullmatch(shared["digest"]),
          # read once: the wait's value, the snippet and the digest of the press, both final
          f"{engine}: Share offers the iframe, ready to copy: {shared}")
    return shared


def check_embed(session, site, engine):
    shared = shared_snippet(session, site, engine)
    with tempfile.TemporaryDirectory() as scratch:
        for query, live in (("embed", False), ("embed=live", True)):
            snippet = shared["snippet"].replace("<iframe ", '<iframe id="plivora" ').replace(
                "?embed#", f"?{query}#")
            with open(os.path.join(scratch, "host.html"), "w") as out:
                out.write(HOST.format(snippet=snippet))
            with Site(scratch) as host:
                # Another site: localhost against the embed's 127.0.0.1.
                session.goto(host.url.replace("127.0.0.1", "localhost") + "host.html")
                inside = lambda source: session.frame_script("#plivora", source)  # noqa: E731

                def digest():
                    # A program that cannot start says so in the frame: that ends the wait.
                    failed = inside("const f = document.getElementById('failed');"
                                    "return f && !f.hidden && f.textContent.trim();")
                    if failed:
                        raise Failure(f"{engine}: ?{query}: the embed says {failed!r}")
                    return inside("return window.Module && Module.ctx &&"  # once it runs
                                  " " + STATE + ".digest.trim()")
                wait_for("the embedded session's digest", digest, TIMEOUT, interval=0.5)
                shown = inside(
                    "const seen = e => e && e.getClientRects().length > 0;"
                    "return {digest: " + STATE + ".digest.trim(),"
                    " canvas: seen(document.getElementById('canvas')),"
                    " panel: seen(document.getElementById('panel')),"
                    " link: seen(document.getElementById('embed-link')) &&"
                    "  document.getElementById('embed-link').textContent,"
                    " origin: location.origin, top: document.referrer,"
                    " worker: !!(navigator.serviceWorker && navigator.serviceWorker.controller)};")
                check(shown["digest"] == shared["digest"] and shown["canvas"]
                      # read once: ended (waited for) on its digest, which stays; the look and
                      # the worker are settled as the page starts
                      and not shown["panel"] and shown["link"] == "Plivora"
                      and not shown["worker"],
                      f"{engine}: ?{query} in another site's iframe plays to {shared['digest']} "
                      f"and shows the canvas and the link alone: {shown}")
                # Looping plays the session again; live stays ended, stepping on.
                if live:
                    seen = inside("return window.plivoraTicks")
                    wait_for("frames after the end", lambda: inside(
                        "return window.plivoraTicks") > seen + 30, TIMEOUT, interval=0.2)
                    then = inside("return " + STATE + ".ended")
                else:
                    then = wait_for("the session played again", lambda: inside(
                        "return !" + STATE + ".ended &&"
                        " " + STATE + ".stepsPlayed < " + STATE + ".stepsInScript"),
                        TIMEOUT, interval=0.05)
                check(then,  # read once: the wait's value; live, 30 frames on, a loop had begun
                      f"{engine}: ?{query} after the session's end "
                      f"{'goes on live' if live else 'plays it again'}")


def panel(session):
    """The GIF panel's span and words, and the sessions the page has loaded, in one read;
    `taken`: the panel has seen the page's session (its button is offered from that frame)."""
    return session.script(
        "const e = id => document.getElementById(id), s = " + STATE + ";"
        "return {from: e('gif-from').value, to: e('gif-to').value,"
        " about: e('gif-about').textContent.trim(), message: e('gif-message').textContent.trim(),"
        " taken: !e('gif-make').disabled, loads: s.loads};")


# Keys as Selenium sends them; Firefox's bridge takes their names.
KEYS = {"End": Keys.END, "Backspace": Keys.BACKSPACE}


def type_span(session, first, last):
    """The span typed into its two fields as a visitor types it: a click in each, what it held
    erased, the digits typed."""
    for field, text in (("gif-from", first), ("gif-to", last)):
        # A panel opened a moment ago may still be laying out: the field is clicked once it has
        # stood still, as a visitor clicks what they see, and typed into once it has the focus.
        place = {"last": None}
        def still():
            now = session.script("const r = document.getElementById(arguments[0])"
                                 ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]",
                                 field)
            held, place["last"] = now == place["last"] and now[2] > 0 and now[3] > 0, now
            return held
        wait_for(f"the field {field} laid out and still", still, 120)
        click(session, field)
        wait_for(f"the field {field} to have the focus once clicked",
                 lambda: session.script("return document.activeElement.id") == field, 120)
        for key in ["End"] + ["Backspace"] * 8 + list(str(text)):
            type_key(session, key if isinstance(session, Firefox) else KEYS.get(key, key))


def estimate(frames):
    """The start of what the panel says a span of `frames` frames at full size makes."""
    size = basin(CROP)
    return f"{frames} frames, {frames * DELAY_MS / 1000:.1f} s, {size[0]} x {size[1]}, about "


def check_span_across_sessions(session, site, engine):
    """A span typed before the first session comes is kept when it comes; one typed after is
    not, when another session replaces it. Each is judged once the panel has taken the load in
    (its button offered), which it does in the frame that fills or keeps the fields."""
    page = ReplayPage(session)
    session.goto(site.url + "replay.html")  # no session: the visitor chooses one
    page.wait_for_program()
    session.script("document.getElementById('gif-panel').open = true")  # as its summary does
    type_span(session, 100, 700)
    check.until(lambda s: f"{engine}: before any session, the estimate follows the span typed: {s}",
                lambda: panel(session),
                lambda s: (s["from"], s["to"], s["loads"], s["taken"]) == ("100", "700", 0, False)
                and s["about"].startswith(estimate(601)))
    session.choose_file("file", FIRST)
    check.until(lambda s: f"{engine}: the session arrives and the span typed before it stays: {s}",
                lambda: panel(session),
                lambda s: s["taken"] and s["loads"] == 1 and (s["from"], s["to"]) == ("100", "700")
                and s["about"].startswith(estimate(601)) and not s["message"])
    with open(FIRST) as script:
        whole = sum(int(line.split()[1]) for line in script if line.startswith("step "))
    with tempfile.TemporaryDirectory() as scratch:
        shorter = os.path.join(scratch, "shorter.trace")
        with open(shorter, "w") as out:
            out.write(first_steps(FIRST, 400))
        # A span typed since the last load, then a new session: the same file again is one too.
        for loads, path, steps, typed in ((2, shorter, 400, (5, 50)),
                                          (3, FIRST, min(whole, LONGEST), (20, 30))):
            type_span(session, *typed)
            frames = typed[1] - typed[0] + 1
            check.until(lambda s: f"{engine}: the estimate follows the span typed, steps "
                                  f"{typed[0]} to {typed[1]}: {s}",
                        lambda: panel(session),
                        lambda s: (s["from"], s["to"]) == tuple(map(str, typed))
                        and s["about"].startswith(estimate(frames)))
            session.choose_file("file", path)
            said = f"a new session: the span is now its steps 1 to {steps}"
            check.until(lambda s: f"{engine}: session {loads} ({os.path.basename(path)}) resets "
                                  f"the span to its steps 1 to {steps} and says so: {s}",
                        lambda: panel(session),
                        lambda s: s["taken"] and s["loads"] == loads
                        and (s["from"], s["to"]) == ("1", str(steps)) and s["message"] == said
                        and s["about"].startswith(estimate(steps)))


TAKEN_WORDS = "the liquid is yours since the take-over: load the session again to make a GIF of it"


def check_taken_over(session, engine):
    """Taken over, the replay has let go of its script: a GIF of it is refused in words before
    any work, not begun on a script that is no longer there."""
    session.script("document.getElementById('takeover').click()")
    check.until(f"{engine}: the replay is taken over",
                lambda: session.script("return " + STATE + ".takenOver"))
    fields(session, **{"from": 1, "to": 10, "half": True})
    about = wait_for("the page to say what the span is", lambda: (
        lambda a: a if TAKEN_WORDS in a else None)(gif_state(session)["about"]), 60,
        interval=0.05)
    session.script("document.getElementById('gif-make').click()")
    # The click's own handler refuses, before it returns; work begun would show by now.
    session.wait_for_ticks(session.ticks() + 2, TIMEOUT)
    state = gif_state(session)
    check(state["message"] == "refused: " + TAKEN_WORDS and not state["busy"]
          # read once: said in the click's handler, and two frames on nothing has begun
          and state["frames"] == 0,
          f"{engine}: taken over, a GIF is refused in words before any work: {about!r}, {state}")


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, build = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site, open_browser(
            engine, site.url + "replay.html?trace=sessions/first.trace") as session:
        check_gif(session, build, engine)
        check_basin_frames(session, engine)
        check_cancel_and_bounds(session, engine)
        check_embed(session, site, engine)
        errors = session.errors()  # before a new page: WebKit's are gathered page by page
        check_span_across_sessions(session, site, engine)
        check_taken_over(session, engine)
        errors += session.errors()
        check(not errors, f"{engine}: no errors on the page: {errors}")


if __name__ == "__main__":
    run_checks(main, check)
