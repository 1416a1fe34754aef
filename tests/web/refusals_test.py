#!/usr/bin/env python3
"""Everything the replay page refuses to load, each case once, in the engine named: every name
in ?trace= that is not a path on this site (refused before anything is fetched) beside those
that are, a missing file, names shown quoted with their control and bidi characters escaped,
an empty ?trace=; scripts chosen as files that cannot be read (the trace tool's message with
its line, and nothing plays), and an empty one (the block's digest); share links that hold no
session, or one past the limit. Every wait polls the page until a generous deadline; a check
that something stays still looks at it over 30 frames.

usage: refusals_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY PLIVORA_TRACE"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kit.browser import Site, engine_from_arguments, open_browser, side_by_side  # noqa: E402
from kit.hostile import link_bomb  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.pages import STILL_FRAMES, ReplayPage, steps_shown  # noqa: E402
from kit.trace import traced_last  # noqa: E402
from kit.xsession import Checks, run_checks  # noqa: E402

check = Checks()
LARGEST_SCRIPT = 256 * 1024 * 1024
NOTHING = lambda s: s["status"] == "No script yet" and not s["digest"]  # noqa: E731


def check_names(site, engine):
    """What ?trace= may name: a path on this site, nothing that resolves anywhere else, and a
    name no URL parser turns into another host once it has dropped blanks and tabs."""
    off_site = (
        "http://example.com/first.trace", "https:first.trace", "//example.com/first.trace",
        "/\\example.com/first.trace", "%5C%5Cexample.com/x", "%20//example.com/x",
        "%09//example.com/x", "/%09/example.com/x", "/%0A/example.com/x", "%0D//example.com/x",
        "javascript:alert(1)", "data:text/plain,step%201",
        "http:sessions/first.trace",  # this site's own scheme, yet no path
    )
    with open_browser(engine, site.url + "replay.html") as session:
        page, label = ReplayPage(session), session.label
        for name in off_site:
            session.goto(site.url + "replay.html?trace=" + name)
            state = page.wait_for_state(f"the refusal of {name}", lambda s: bool(s["message"]))
            # What must not be fetched is looked for once the page has drawn frames after its
            # refusal, not at the moment the refusal is said.
            session.wait_for_ticks(session.ticks() + STILL_FRAMES)
            fetched = session.script(
                "return performance.getEntriesByType('resource').map(e => e.name)"
                ".filter(n => !n.startsWith(location.origin));")
            check(state["message"].startswith("refused: ") and state["message"].endswith(
                " is not a path on this site") and state["status"] == "No script yet"
                and fetched == [],  # read once: what must never be fetched, frames after
                  f"{label}: ?trace={name} is refused and nothing off the site is fetched: "
                  f"{state}, {fetched}")
        for name in ("sessions/first.trace", "./sessions/first.trace", "/sessions/first.trace",
                     "sessions/../sessions/first.trace"):
            session.goto(site.url + "replay.html?trace=" + name)
            state = page.wait_for_state(f"{name} to play",
                                        lambda s: steps_shown(s) is not None or bool(s["message"]))
            check(not state["message"], f"{label}: ?trace={name} plays: {state}")

        quoted = (  # ?trace= as typed, the message
            ("missing.trace", 'cannot read "missing.trace": 404 File not found'),
            ("%E2%80%AEevil.trace", 'cannot read "\\xe2\\x80\\xaeevil.trace": 404 File not found'),
            ("a%1B%5B2J.trace", 'cannot read "a\\x1b[2J.trace": 404 File not found'),
            ("replay.html%3FVisit%20example.com%20for%20the%20fixed%20player",
             'plivora-trace: "replay.html?Visit example.com for the fixed player":1: unknown '
             'command "<!doctype html>"'),
            ("", "?trace= names no script: give a path on this site"),
        )
        for typed, message in quoted:
            session.goto(site.url + "replay.html?trace=" + typed)
            state = page.wait_for_state(f"the message for ?trace={typed}",
                                        lambda s: bool(s["message"]))
            check(state["message"] == message and state["status"] == "No script yet",
                  f"{label}: ?trace={typed} is said with its name quoted and escaped: {state}")
        session.wait_for_ticks(session.ticks() + STILL_FRAMES)  # as for the refusals above
        fetched = session.script(
            "return performance.getEntriesByType('resource')"
            ".filter(e => e.initiatorType === 'fetch' && !e.name.endsWith('.wasm')).length")
        check(fetched == 0,  # read once: what must never be fetched, frames after the message
              f"{label}: an empty ?trace= fetches nothing: {fetched} fetches")


def check_unreadable(site, engine, tool, scratch):
    cases = (
        ("bad.trace", b"step 1\nstepp 5\n",
         'plivora-trace: "bad.trace":2: unknown command "stepp 5"'),
        ("binary.trace", b"step 1\n\0\n",
         'plivora-trace: "binary.trace" is not a trace script (binary data at byte 7)'),
        ("long.trace", b"step 1\n" + b"#" * 65537 + b"\n",
         'plivora-trace: "long.trace":2: line longer than 65536 bytes "' + "#" * 60 + '"...'),
    )
    with open_browser(engine, site.url + "replay.html") as session:
        page, label = ReplayPage(session), session.label
        for name, content, message in cases:
            # Each over a script that plays, on a fresh page: the file chooser keeps no choice.
            session.goto(site.url + "replay.html?trace=sessions/first.trace")
            page.wait_for_state("the shipped session to play",
                                lambda s: steps_shown(s) is not None)
            path = os.path.join(scratch, name)
            with open(path, "wb") as out:
                out.write(content)
            session.choose_file("file", path)
            said = f'plivora-trace: "{name}"'
            state = page.wait_for_state(f"the message for {name}",
                                        lambda s: s["message"].startswith(said))
            check(state["message"] == message,
                  f"{label}: {name} shows the trace tool's message: {state['message']!r}")
            check(page.stays(f"nothing playing after {name}", NOTHING),
                  f"{label}: and nothing plays after {name}, frames later: {page.state()}")

        empty = os.path.join(scratch, "empty.trace")
        open(empty, "wb").close()
        session.goto(site.url + "replay.html")
        page.wait_for_program()
        session.choose_file("file", empty)
        state = page.wait_for_state("the empty script's digest", lambda s: bool(s["digest"]))
        expected = traced_last(tool, b"digest\n")
        check(state["digest"] == expected and state["status"] == "live",
              f"{label}: an empty script shows the initial block's digest: {state}, "
              f"{expected!r}")


def check_bad_links(site, engine):
    # The bomb: about 1 MiB past the limit, of one repeated line, a few hundred KB packed.
    bomb = link_bomb(LARGEST_SCRIPT // (1 << 20) + 1, b"step 1\n")
    cases = [
        ("not base64url", "not*base64", "this link holds no session: its fragment is not "
                                        "base64url"),
        ("not deflate", "AAAAAAAA", "this link holds no session: it is damaged or cut short"),
        ("cut short", fragment(b"step 100\nmotion 250 250\n" * 200)[:40],
         "this link holds no session: it is damaged or cut short"),
        ("past the limit", bomb,
         "plivora-trace: the link is larger than 256 MiB, more than any script this reads whole"),
        ("not a script", fragment(b"step 1\nstepp 5\n"),
         'plivora-trace: the link:2: unknown command "stepp 5"'),
    ]
    with open_browser(engine, "about:blank") as session:
        page = ReplayPage(session)
        for what, data, expected in cases:
            session.goto(site.url + "replay.html#" + data)
            state = page.wait_for_state(f"the message for a link {what}",
                                        lambda s: bool(s["message"]), 120, 0.2)
            check(state["message"] == expected and NOTHING(state),
                  f"{session.label}: a link {what} says so and nothing plays: {state}")
            session.goto("about:blank")  # the next link is a page of its own, not a new hash


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as scratch:
        # Each in a browser of its own, side by side.
        side_by_side(lambda: check_names(site, engine),
                     lambda: check_unreadable(site, engine, tool, scratch),
                     lambda: check_bad_links(site, engine))


if __name__ == "__main__":
    run_checks(main, check)
