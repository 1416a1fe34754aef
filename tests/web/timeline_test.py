#!/usr/bin/env python3
"""Every session a timeline, in the engine named:
  - the replay page's timeline: a seek lands on the digest plivora-trace prints after the same
    step of the script cut there, for a table of steps (0, 1, a snapshot's step, one past it
    and one before it, the last, one after a restart line), reached by the timeline's keys,
    by the page-wide keys, and by a press and a drag on the bar; a seek while a GIF is being
    made, by a key or a press on the bar, is refused in its words; with no session the page
    offers one, which plays;
  - seeks while the page plays (Home, ] and [, a press on the bar) land on the step they say
    with plivora-trace's digest for it, read as the page shows the two together, and play on;
    End ends the session on its digest;
  - a take-over on the replay page, while paused inside the session and with a restart after
    it: Share's link (and in Chromium Save's file) replays natively to the digest the page
    showed, and starts with the original's steps up to the step taken over at;
  - Back on the live page, five seconds a press and never past the start: Share (and Save in
    Chromium) then give what is shown, and it replays to the digest shown;
  - the embed, in another site's iframe, plain and with ?embed=live: a press takes over at
    the step it shows, and the session it then holds starts with the original's steps up to
    there; left alone, it goes back to playing its session from the start; ?embed=live gone
    live after its session takes nothing over at a press.
With --native instead (the engine named and the native companions under Xvfb): the page's
Take over and plivora-record --from SESSION --at STEP, at the same step of the same session,
paused inside it, restarted at once after the take-over and past the session's own restart,
save sessions that hold the session's lines up to there, and plivora-trace gives both the
digest of the session cut there, then the same steps, at every count both ran.
Every wait polls the page until a generous deadline; none sleeps for a fixed time.

usage: timeline_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE
       timeline_test.py --native [--engine ...] SITE_DIRECTORY NATIVE_BUILD_DIRECTORY"""
import contextlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import (Site, engine_from_arguments, flag_from_arguments,  # noqa: E402
                         open_browser, side_by_side)
from kit.link import fragment, session_of  # noqa: E402
from kit.pages import (LivePage, ReplayPage, click, cut_after, digests_along,  # noqa: E402
                       drag, gif_fields, press_key, start_page, text_of, timeline_point)
from kit.trace import DIGEST, traced, traced_digest  # noqa: E402
from kit.companions import quit_recorder  # noqa: E402
from kit.xsession import Checks, Session, run_checks  # noqa: E402

check = Checks()
STATE = "JSON.parse(Module.UTF8ToString(Module._replayState()))"
SNAPSHOT = 250  # the replay program's first spacing of snapshots, in steps (kSnapshotSpacing)
# 2399 steps, with a restart line after step 1000. The keys reach any step: '.' steps on while
# paused, and each ']' seeks a second (60 steps) on from there.
SCRIPT = """button 0 0
motion 300 380
step 450
motion 200 400
step 350
button 0 1
step 200
restart
step 300
button 2 0
motion 250 420
step 600
button 2 1
step 499
digest
"""
LAST = 2399
AFTER_RESTART = 1140


def digest_after(tool, script, step):
    return traced(tool, cut_after(script, step)).strip().split("\n")[-1]


def blur(session):
    session.script("document.activeElement && document.activeElement.blur()")


def keys(session, *names):
    for name in names:
        press_key(session, name)


def lands(page, label, how, step, digest):
    """The page shows step `step`, paused, and the digest plivora-trace gives for it."""
    statuses = ((f"step {step} of {LAST}, paused", "live, paused") if step == LAST
                else (f"step {step} of {LAST}, paused",))
    page.wait_for_state(f"{label}: {how} lands on step {step} with plivora-trace's {digest}",
                        lambda s: s["status"] in statuses and s["digest"] == digest, 120)
    check(True, f"{label}: {how} lands on step {step}, {digest}")


@contextlib.contextmanager
def replay_of(site, engine, script=SCRIPT, paused=True):
    """The replay page playing `script` (text), once it plays, paused by its key unless not
    `paused`: (the session, the page, its label, the state paused in); no errors on it after."""
    data = script.encode()
    with open_browser(engine, site.url + "replay.html#" + fragment(data)) as session:
        page, label = ReplayPage(session), session.label
        page.wait_for_program(120)
        page.wait_for_state(f"{label}: the script plays", lambda s: s["status"].startswith("step "))
        blur(session)
        state = None
        if paused:
            press_key(session, " ")
            state = page.wait_for_state(f"{label}: paused",
                                        lambda s: s["status"].endswith(", paused"))
        yield session, page, label, state
        errors = session.errors()
    check(not errors, f"{label}: no errors on the page: {errors}")


def seek_keys(step):
    """The page-wide keys from the start to `step`: '.' a step on while paused, ']' a second."""
    return ["."] * (step % 60) + ["]"] * (step // 60)


def take_over_at(session, page, label, tool, step):
    """The replay page, paused, sought to `step` by its keys and taken over with t."""
    # Each seek seen to land before the next keys, as a visitor sees where they are: the keys'
    # own order, sent back to back, is the seek tests' to hold.
    keys(session, "Home")
    lands(page, label, "Home before the take-over", 0, digest_after(tool, SCRIPT, 0))
    keys(session, *seek_keys(step))
    lands(page, label, "a seek before the take-over", step, digest_after(tool, SCRIPT, step))
    press_key(session, "t")
    page.wait_for_state(f"{label}: t takes over, and the page says at which step",
                        {"status": f"taken over at step {step}, live and recording, paused"})


def replays_natively(tool, data, digest, whose):
    """`whose` session (text or bytes) plays in plivora-trace to the digest its page showed."""
    check(traced(tool, data).strip().split("\n")[-1] == digest,
          f"{whose} session replays natively to the digest shown, {digest}")


def saved_replays(session, tool, engine, downloads):
    """In Chromium, which saves where it is told: Save's file plays to the digest shown."""
    if engine != "chromium":
        return
    live = LivePage(session)
    live.allow_downloads(downloads)
    path, digest = live.save(downloads, click=False)
    check(traced_digest(tool, path) == digest,
          f"{session.label}: Save's file replays natively to the digest shown, {digest}")


def check_seeks(site, tool, engine):
    digests = {step: digest_after(tool, SCRIPT, step)
               for step in (0, 1, 60, SNAPSHOT - 1, SNAPSHOT, SNAPSHOT + 1, LAST - 120,
                            LAST - 60, LAST, AFTER_RESTART)}
    with replay_of(site, engine) as (session, page, label, _):
        check.until(f"{label}: the program keeps a snapshot every {SNAPSHOT} steps, the steps "
                    "the table seeks around",
                    lambda: session.script("return " + STATE + ".snapshotSpacing"),
                    lambda spacing: spacing == SNAPSHOT)

        # The page-wide keys, from the page itself: each case the step reached, by Home or
        # End, then '.' (a step on, while paused) and ']' or '[' (a seek a second on or back).
        # Home and End are each pressed away from where they land, so that the landing seen is
        # their own, not the step the case before left.
        for step, start, presses in (
                (0, "Home", []), (LAST, "End", []), (1, "Home", seek_keys(1)),
                (SNAPSHOT, "Home", seek_keys(SNAPSHOT)),
                (SNAPSHOT + 1, "Home", seek_keys(SNAPSHOT + 1)),
                (SNAPSHOT - 1, "Home", seek_keys(SNAPSHOT - 1)),
                (LAST - 120, "End", ["["] * 2),
                (AFTER_RESTART, "Home", seek_keys(AFTER_RESTART))):
            blur(session)
            press_key(session, start)
            landing = 0 if start == "Home" else LAST
            lands(page, label, f"the page's {start}", landing, digests[landing])
            if not presses:
                continue
            keys(session, *presses)
            lands(page, label, f"the page's {start} then {''.join(presses)!r}", step,
                  digests[step])

        # The timeline's own keys, with it focused.
        session.script("document.getElementById('timeline').focus()")
        for key, step in (("Home", 0), ("ArrowRight", 60), ("End", LAST),
                          ("ArrowLeft", LAST - 60)):
            press_key(session, key)
            lands(page, label, f"the timeline's {key}", step, digests[step])
        check.until(f"{label}: the timeline is a slider, its value the step shown",
                    lambda: session.script(
                        "const t = document.getElementById('timeline');"
                        "return [t.getAttribute('role'), t.getAttribute('aria-valuenow'),"
                        " t.getAttribute('aria-valuemax')];"),
                    lambda seen: seen == ["slider", str(LAST - 60), str(LAST)])

        # A press on the bar, then a drag along it: each lands near the share of the bar the
        # pointer was at last, at the digest of the step the page says it is at (any step it
        # shows on the way too).
        for how, shares in (("a press", (0.5,)), ("a drag", (0.2, 0.45, 0.7, 0.3))):
            near, slack = round(shares[-1] * LAST), LAST // 50
            along = digests_along(tool, SCRIPT, near - slack, near + slack)
            drag(session, 1, [timeline_point(session, share) for share in shares])
            state = page.wait_for_state(
                f"{label}: {how} on the timeline lands within {slack} steps of step {near}, "
                "at plivora-trace's digest for the step shown",
                lambda s: s["status"].startswith("step ") and s["status"].endswith(", paused")
                and along.get(int(s["status"].split()[1])) == s["digest"])
            check(True, f"{label}: {how} on the timeline lands on {state['status']!r}, "
                        f"{state['digest']}")


# While the page plays, the digest a seek lands on is shown until its next step, a frame: the
# page's own pairs of status and digest are logged as it shows them. With them, what each key
# or press found as it arrived, before the page acted on it: the step shown for a key, the step
# under the pointer on the bar for a press and each move of it held (the bar narrows as the
# words beside it widen, and the page seeks to the last step asked for in a frame).
WATCH = """window.shown = []; window.found = [];
const digest = document.getElementById('digest'), status = document.getElementById('status');
new MutationObserver(() => {
  const d = digest.textContent.trim();
  if (d) shown.push([status.textContent.trim(), d]);
}).observe(digest, {childList: true, characterData: true, subtree: true});
window.addEventListener('keydown', () => found.push(""" + STATE + """.stepsPlayed),
                        {capture: true});
for (const kind of ['pointerdown', 'pointermove']) {
  window.addEventListener(kind, (event) => {
    if (kind === 'pointermove' && !(event.buttons & 1)) return;
    const bar = document.getElementById('progress').getBoundingClientRect();
    const share = Math.max(0, Math.min(1, (event.clientX - bar.left) / bar.width));
    found.push(Math.round(share * """ + str(LAST) + """));
  }, {capture: true});
}"""


def playing_step(status):
    """The step a status such as 'step 12 of 2399' says, the page playing; else -1."""
    words = status.split()
    return int(words[1]) if words[:1] == ["step"] and words[2:] == ["of", str(LAST)] else -1


def check_seeks_playing(site, tool, engine):
    with replay_of(site, engine, paused=False) as (session, page, label, _):
        session.script(WATCH)
        # Each case: how the seek is asked for, and the steps it may land on given what the key
        # found, or the press and its moves.
        for how, act, targets in (
                ("the page's Home", lambda: press_key(session, "Home"), lambda found: [0]),
                ("the page's ]", lambda: press_key(session, "]"), lambda found: [found[0] + 60]),
                ("the page's [", lambda: press_key(session, "["), lambda found: [found[0] - 60]),
                ("a press on the bar at 40 %",
                 lambda: drag(session, 1, [timeline_point(session, 0.4)]), lambda found: found),
                ("the page's ] again", lambda: press_key(session, "]"),
                 lambda found: [found[0] + 60])):
            session.script("shown.length = found.length = 0")
            act()

            def lands(seen):
                found, pairs = seen
                return found and any(playing_step(status) in targets(found)
                                     for status, _ in pairs)
            _, pairs = check.until(
                f"{label}: {how} while the page plays lands where it says, playing",
                lambda: session.script("return [found, shown]"), lands)
            for status, shown in pairs:
                step = playing_step(status)
                check(step >= 0 and shown == digest_after(tool, SCRIPT, step),
                      f"{label}: {how}: the page shows {status!r} with plivora-trace's digest "
                      f"for that step, {shown}")
            last = max(playing_step(status) for status, _ in pairs)
            check.until(f"{label}: and it plays on from there",
                        lambda: playing_step(page.state()["status"]),
                        lambda step: step > last)
        press_key(session, "End")
        page.wait_for_state(f"{label}: End while the page plays ends the session on its digest",
                            {"status": "live", "digest": digest_after(tool, SCRIPT, LAST)})


def check_offer(site, engine):
    with open_browser(engine, site.url + "replay.html") as session:
        page, label = ReplayPage(session), session.label
        page.wait_for_program(120)
        check.until(f"{label}: with no session the page offers one",
                    lambda: session.script("const o = document.getElementById('offer');"
                                           "return !o.hidden && o.getClientRects().length > 0"))
        click(session, "offer")
        page.wait_for_state(f"{label}: the session offered plays",
                            lambda s: s["status"].startswith("step ") and not s["message"])
        check.until(f"{label}: and the offer is gone",
                    lambda: session.script("return document.getElementById('offer').hidden"))


GIF_REFUSAL = "refused: a GIF of this session is being made; seek once it is made or cancelled"


def check_gif_refuses(site, engine):
    check_offer(site, engine)
    # The GIF starts late in a long session: its player skips a million steps first, long
    # enough for the seek to come while it is being made on any machine.
    with replay_of(site, engine, "step 1000000\ndigest\n") as (session, page, label, paused):
        held = paused["status"]
        session.script("document.getElementById('gif-panel').open = true")
        gif_fields(session, **{"from": 999990, "to": 1000000})
        session.script("document.getElementById('gif-make').click()")
        check.until(f"{label}: the GIF is being made",
                    lambda: session.script("return !document.getElementById('gif-cancel').hidden"))
        blur(session)
        # The panel open covers the words' column, the bar among them, in a narrow window: it
        # is closed for the press, the GIF still being made.
        for how, panel, seek in (
                ("]", True, lambda: press_key(session, "]")),
                ("a press on the bar", False,
                 lambda: drag(session, 1, [timeline_point(session, 0.5)]))):
            session.script("document.getElementById('gif-panel').open = arguments[0];"
                           "document.getElementById('message').textContent = ''", panel)
            seek()
            state = page.wait_for_state(f"{label}: a seek by {how} while the GIF is made is "
                                        "refused in words", {"message": GIF_REFUSAL})
            check(state["status"] == held,  # read once: the refusal is said after the seek's turn
                  f"{label}: and the step stays where it was: {state['status']!r}")
        session.script("document.getElementById('gif-panel').open = true;"
                       "document.getElementById('gif-cancel').click()")
        check.until(f"{label}: cancelled, the GIF panel says so",
                    lambda: text_of(session, "gif-message") == "the GIF was cancelled")
        blur(session)
        press_key(session, "Home")
        page.wait_for_state(f"{label}: once the GIF is cancelled a seek is made again",
                            lambda s: s["status"] == "step 0 of 1000000, paused")


def shared_session(session):
    link, digest, said = LivePage(session).share(click=False)
    check(link is not None, f"Share makes a link: {said!r}")  # read once: Share's own answer
    return session_of(link), digest


def check_take_over(site, tool, engine, downloads):
    with replay_of(site, engine) as (session, page, label, _):
        take_over_at(session, page, label, tool, SNAPSHOT)
        drag(session, 1, [(250, 400), (300, 420), (350, 430)])
        press_key(session, " ")
        session.wait_for_ticks(session.ticks() + 30)
        original = traced(tool, cut_after(SCRIPT, SNAPSHOT)).strip().split("\n")[-1]
        for when in ("after a drag", "after a restart"):
            data, digest = shared_session(session)
            text = data.decode()
            replays_natively(tool, data, digest, f"{label}: {when}, Share's")
            check(digest_after(tool, text, SNAPSHOT) == original,
                  f"{label}: and it holds the original up to step {SNAPSHOT}")
            if when == "after a drag":
                press_key(session, "r")
                session.wait_for_ticks(session.ticks() + 30)
            else:
                # The original's restart comes after the step taken over at: this is the visitor's.
                check(text.count("\nrestart\n") == 1, f"{label}: the restart is in the session")
        saved_replays(session, tool, engine, downloads)


def check_back(site, tool, engine, downloads):
    session = start_page(site, engine)
    with session:
        label = session.label
        drag(session, 1, [(250, 420), (320, 430), (380, 440)])
        # More than five seconds in, so that Back lands inside the session.
        check.until(f"{label}: the session is past its first ten seconds",
                    lambda: session.script("return Module._pageSteps()"),
                    lambda steps: steps > 600)
        press_key(session, "b")
        said = check.until(f"{label}: b takes the liquid back, and the page says to which step",
                           lambda: text_of(session, "state"),
                           lambda words: words.startswith("Back to step ")
                           and int(words.split()[3].rstrip(":")) > 0)
        data, digest = shared_session(session)
        replays_natively(tool, data, digest, f"{label}: after Back ({said!r}), Share's")
        # Paused, each press is five seconds back, and the start is as far as it goes.
        press_key(session, " ")
        check.until(f"{label}: paused", lambda: text_of(session, "state"),
                    lambda words: words.startswith("Paused"))
        data, _ = shared_session(session)
        for _ in range(2 + sum(int(line.split()[1]) for line in data.decode().split("\n")
                               if line.startswith("step ")) // 300):
            press_key(session, "b")
        check.until(f"{label}: presses enough take it back to the start and no further",
                    lambda: text_of(session, "state"),
                    lambda words: words.startswith("Back to step 0"))
        data, digest = shared_session(session)
        replays_natively(tool, data, digest, f"{label}: at the start, Share's")
        saved_replays(session, tool, engine, downloads)
        errors = session.errors()
    check(not errors, f"{label}: no errors on the page: {errors}")


HOST = """<!doctype html><html lang="en"><meta charset="utf-8"><title>Someone's page</title>
<link rel="icon" href="data:,">
<p>A page of another site, with Plivora in it:</p>
<iframe id="{frame_id}" src="{src}" width="500" height="500" style="border:0"
  title="Plivora"></iframe>
"""
EMBED_SCRIPT = b"button 0 0\nmotion 300 380\nstep 300\nbutton 0 1\nstep 200000\ndigest\n"


def check_embed(site, tool, engine, scratch):
    """Each embed, played again and again or going on live after its session: a press while
    its session plays takes over at the step it shows; left alone, it plays its session again
    from the start. One gone live already stays live under a press: the liquid is the
    visitor's, and no take-over takes it back to its session's end."""
    pages = {}
    for query, script in (("embed", EMBED_SCRIPT), ("embed=live", EMBED_SCRIPT),
                          ("embed=live", b"step 60\ndigest\n")):
        name = f"host-{len(pages)}.html"
        with open(os.path.join(scratch, name), "w", encoding="utf-8") as out:
            out.write(HOST.format(frame_id="plivora", src=site.url + f"replay.html?{query}"
                                  f"&idle=20#" + fragment(script)))
        pages[name] = query, script
    with Site(scratch) as host, open_browser(engine, "about:blank") as session:
        inside = lambda source: session.frame_script("#plivora", source)  # noqa: E731
        for name, (query, script) in pages.items():
            label = f"{session.label} ?{query}"
            session.goto(host.url.replace("127.0.0.1", "localhost") + name)
            if script != EMBED_SCRIPT:
                check.until(f"{label}: its session over, the embed goes on live",
                            lambda: inside("return !!(window.Module && Module._replayState &&"
                                           " window.plivoraFrames > 0) && document"
                                           ".getElementById('status').textContent"),
                            lambda status: status == "live")
                ticks = inside("return window.plivoraTicks")
                click(session, "plivora")
                # A take-over would be shown at the next frame: thirty frames on, it is live.
                check.until(f"{label}: gone live, a press leaves it live and takes nothing over",
                            lambda: inside("return [window.plivoraTicks, document"
                                           ".getElementById('status').textContent, " + STATE +
                                           ".takenOver]"),
                            lambda seen: seen[0] > ticks + 30 and seen[1:] == ["live", False])
                continue
            check.until(f"{label}: the embed plays past its first few hundred steps",
                        lambda: inside("return !!(window.Module && Module._replayState &&"
                                       " window.plivoraFrames > 0) && " + STATE + ".stepsPlayed"),
                        lambda steps: steps and steps > 400)
            loads = inside("return " + STATE + ".loads")
            click(session, "plivora")
            taken = check.until(f"{label}: a press on the embed takes over where it is",
                                lambda: inside("const t = document.getElementById('status')"
                                               ".textContent; return /^taken over at step/"
                                               ".test(t) && [t, Array.from(new Uint8Array("
                                               "Module.HEAPU8.buffer, Module._replaySession()"
                                               " >>> 0, Module._replaySessionLength()))];"))
            step = int(taken[0].split()[4].rstrip(","))
            held = bytes(taken[1]).decode()
            check(step > 400 and digest_after(tool, held, step)
                  == digest_after(tool, EMBED_SCRIPT.decode(), step),
                  f"{label}: the session it holds starts with the original's {step} steps")
            check.until(f"{label}: left alone, it goes back to its session from the start",
                        lambda: inside("const s = " + STATE + "; return [s.loads,"
                                       " document.getElementById('status').textContent];"),
                        lambda seen: seen[0] > loads and seen[1].startswith("step "), 300)
        errors = session.errors()
    check(not errors, f"{session.label}: no errors on the page: {errors}")


def leading_lines(script, step):
    """`script`'s lines up to its step `step`, a step line cut where it falls inside it, as a
    take-over writes them after its comment line."""
    kept, played = [], 0
    for line in script.splitlines():
        if played == step:
            break
        words = line.split()
        if words[:1] == ["step"]:
            count = min(int(words[1]), step - played)
            line, played = f"step {count}", played + count
        kept.append(line)
    return kept


def after_take_over(label, text, step):
    """A session taken over at `step`: its lines after the comment and the original's lines up
    to there, as the steps run between restarts (a restart opens the next count)."""
    lines = text.splitlines()
    check(lines[0].startswith("# taken over from ") and lines[0].endswith(f" at step {step}"),
          f"{label}: the session says where it was taken over: {lines[0]!r}")
    leading = leading_lines(SCRIPT, step)
    check(lines[1:1 + len(leading)] == leading,
          f"{label}: then it holds the original's lines up to step {step}")
    since = [line.split() for line in lines[1 + len(leading):]]
    check(not [words for words in since if words[:1] == ["button"]],
          f"{label}: and no press since, so that only the steps' counts may differ")
    runs = [0]
    for words in since:
        if words[:1] == ["step"]:
            runs[-1] += int(words[1])
        elif words[:1] == ["restart"]:
            runs.append(0)
    return runs


def taken_over_on_page(site, tool, engine, step, restart):
    """The replay page, paused at `step`, taken over (restarted at once with `restart`), let
    run a second and paused: the session Share gives and the digest it shows."""
    with replay_of(site, engine) as (session, page, label, _):
        take_over_at(session, page, label, tool, step)
        if restart:
            press_key(session, "r")
        press_key(session, " ")
        check.until(f"{label}: the liquid taken over runs a second",
                    lambda: session.script("return " + STATE + ".stepsPlayed"),
                    lambda steps: steps >= step + 60)
        press_key(session, " ")
        page.wait_for_state(f"{label}: and pauses",
                            {"status": f"taken over at step {step}, live and recording, paused"})
        data, digest = shared_session(session)
    return data.decode(), digest


def steps_in(path):
    if not os.path.exists(path):
        return 0  # the window is open, the file not made yet
    with open(path) as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("step "))


def taken_over_on_desktop(build, scratch, step, restart):
    """plivora-record --from the session --at `step` under Xvfb (restarted at once with
    `restart`), let run a second and quit: the file it wrote and the digest it printed."""
    source, out = (os.path.join(scratch, f"{name}-{step}-{restart}.trace")
                   for name in ("original", "taken"))
    with open(source, "w") as f:
        f.write(SCRIPT)
    desktop = Session(os.path.join(build, "plivora-record"))
    try:
        desktop.start(["--from", source, "--at", str(step), out], title="Plivora (recording)",
                      stdout=subprocess.PIPE)
        if restart:
            desktop.key("r")
        check.until(f"plivora-record --at {step}: the liquid taken over runs a second",
                    lambda: steps_in(out), lambda steps: steps >= step + 60, 600)
        printed, err = quit_recorder(desktop)
    finally:
        desktop.close()
    check(desktop.app.returncode == 0 and DIGEST.match(printed.decode().strip()),
          f"plivora-record --at {step}: quits with a digest line: {printed!r} {err!r}")
    with open(out) as f:
        return f.read(), printed.decode().strip()


def check_native_take_over(site, build, engine):
    """The page's Take over and plivora-record --from --at, at the same step of the same
    session: the sessions they save hold the same lines up to there, and plivora-trace gives
    them the same digests after every count of steps both ran, a restart among them or not."""
    tool = os.path.join(build, "plivora-trace")
    with tempfile.TemporaryDirectory() as scratch:
        # Inside a step line, with the original's restart still to come (the visitor's own
        # restarts at once or never), and past the original's restart.
        for step, restart in ((SNAPSHOT, False), (SNAPSHOT, True), (AFTER_RESTART, False)):
            saved = {}
            side_by_side(
                lambda: saved.update(page=taken_over_on_page(site, tool, engine, step, restart)),
                lambda: saved.update(desktop=taken_over_on_desktop(build, scratch, step,
                                                                   restart)))
            runs = {}
            for who, (text, digest) in saved.items():
                label = f"{engine}'s page" if who == "page" else "plivora-record"
                label += f" at step {step}" + (", restarted" if restart else "")
                replays_natively(tool, text, digest, f"{label}: its")
                runs[who] = after_take_over(label, text, step)
                check(len(runs[who]) == (2 if restart else 1),
                      f"{label}: a restart in it only if one was pressed: {runs[who]}")
            label = f"at step {step}" + (", restarted" if restart else "")
            leading = "\n".join(leading_lines(SCRIPT, step)) + "\n"
            # Cut where both had run as far: before the restart, and after it.
            cuts = [(step + min(runs["page"][0], runs["desktop"][0]),) * 2, None]
            ran = cuts[0][0] - step
            reference = [traced(tool, leading + (f"step {ran}\n" if ran else "") + "digest\n")]
            if restart:
                common = min(runs["page"][1], runs["desktop"][1])
                cuts[1] = tuple(step + runs[who][0] + common for who in ("page", "desktop"))
                reference.append(traced(tool, leading + f"restart\nstep {common}\ndigest\n"))
            for cut, expected in zip(cuts, reference):
                got = [digest_after(tool, saved[who][0], at)
                       for who, at in zip(("page", "desktop"), cut)]
                check(got[0] == got[1] == expected.strip().split("\n")[-1],
                      f"{label}: the page's session after {cut[0]} steps and plivora-record's "
                      f"after {cut[1]} both give plivora-trace's digest of the original cut at "
                      f"{step}, then the same steps: {got}")


def main():
    native = flag_from_arguments(sys.argv, "--native")
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]  # with --native, the build directory
    if native:
        with Site(site_dir) as site:
            return check_native_take_over(site, tool, engine)
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        # A folder each for the two browsers that save side by side: a file of the same second
        # from each would have the same name.
        downloads = [os.path.join(scratch, name) for name in ("taken", "back")]
        for folder in downloads:
            os.mkdir(folder)
        embeds = os.path.join(scratch, "host")
        os.mkdir(embeds)
        side_by_side(lambda: check_seeks(site, tool, engine),
                     lambda: check_gif_refuses(site, engine))
        side_by_side(lambda: check_take_over(site, tool, engine, downloads[0]),
                     lambda: check_back(site, tool, engine, downloads[1]))
        side_by_side(lambda: check_embed(site, tool, engine, embeds),
                     lambda: check_seeks_playing(site, tool, engine))


if __name__ == "__main__":
    run_checks(main, check)
