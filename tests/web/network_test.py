#!/usr/bin/env python3
"""The site under a hostile network and hostile links, in a real browser (--engine NAME, in
every engine), from a server that can cut, stall, cut short or wrongly answer any file,
redirect *.html to pretty paths as many static hosts do, and really go away (its open
connections closed, so that the worker's own fetches fail as a real network's would).

- Every failure to start is said in words on both pages: a cut connection, one gone silent,
  a file cut short, a captive portal's page in its place, another build's program. A script
  named by ?trace= whose server goes silent is said to be waited for, then given up on.
  A page whose own modules do not arrive says so from its markup alone.
- A link that inflates far past 256 MiB is refused, and the page's process peaks within the
  bound plus a stated margin over what it held before.
- Save and Share agree: a press takes over from a Share still being made, a Share's link made
  after a later Share's included, and the digest shown is the one of the link shown
  (plivora-trace plays the link's session to it); a refused clipboard says "copy this link";
  a link with base64's padding plays. Two Saves and two Snapshots at once name four files.
- The worker keeps only what the build made: a captive portal's answer fails its install, and
  the page runs from the network until a later visit installs the site whole, each file with
  the build's hash; a cache holding a wrong file, or lacking one while a new build is on the
  server, is dropped whole and the page is the network's, never a mix; while a new build's
  worker waits, the old cache is whole; pages work on a host that redirects *.html, with the
  worker and without; with the server gone, the pages open from the cache, and one whose
  cache lost its program says so.
In Chromium also: the words scroll into view on a 360 x 560 screen, on both pages; the 8 MiB
notice says what Share does; and the build names the worker's cache anew when only the
worker's code changes.

Every wait polls until a generous deadline; none sleeps for a fixed time.

usage: network_test.py [--engine NAME] SITE_DIRECTORY PLIVORA_TRACE"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.browser import engine_from_arguments, open_browser  # noqa: E402
from kit.hostile import HostileServer, link_bomb  # noqa: E402
from kit.link import fragment  # noqa: E402
from kit.memory import page_processes  # noqa: E402
from kit.pages import ReplayPage  # noqa: E402
from kit.site import KEPT  # noqa: E402
from kit.trace import traced_last  # noqa: E402
from kit.worker import QUIET_PAGE, look_for_update, write_quiet_page  # noqa: E402
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()
MiB = 1 << 20
BOUND_MIB = 256
# Past what the page's process held before the link: the 256 MiB of inflated output the page
# keeps while it counts, a few MiB the inflater may run ahead, and the engine's own buffers.
MARGIN_MIB = 128
WEB = os.path.join(here, "..", "..", "app", "web")
FILE_NAME = re.compile(r"^plivora-\d{8}-\d{6}(-\d+)?\.(trace|png)$")


def replayed(session, url, what):
    session.goto("about:blank")  # a load of its own, even where only the fragment differs
    session.goto(url)

    def shown():
        state = ReplayPage(session).state()
        return (state["digest"] or state["message"]) and state
    return wait_for(f"{what} to play or say why", shown, 300, 0.2)


# --- Every failure to start said in words ------------------------------------------------

START_CASES = (  # fault, the words that may say it (either, where engines differ)
    ("cut-wasm", ("{wasm} could not be loaded: the connection failed",)),
    ("stall-wasm", ("{wasm} could not be loaded: nothing arrived for 20 s",)),
    ("truncated-wasm", ("{wasm} could not be loaded: the connection failed",
                        "{wasm} arrived damaged or is not the program")),
    ("short-wasm", ("{wasm} arrived damaged or is not the program",)),
    ("portal-wasm", ("{wasm} arrived damaged or is not the program (it came as text/html)",)),
    ("other-wasm", ("{wasm} does not fit {js}, as if of another build",
                    "{wasm} could not be started (", "the program failed to start (",
                    "the replay program failed to start (")),
    ("cut-js", ("{js} could not be loaded",)),
    ("truncated-js", ("{js} could not be loaded", "{js} arrived damaged or is not the program")),
    ("short-js", ("{js} arrived damaged or is not the program",)),
    ("portal-js", ("{js} arrived damaged or is not the program",)),
)


PAGES = (("index.html", "plivora", "failed", "Plivora could not run: "),
         ("replay.html", "replay", "message", ""))
MODULE_CASES = ("cut-module", "portal-module")  # the page's own code never arrives
# What a frame shows: the page's own words for a failed start or, where its modules never
# came, the markup's notice once it is visible (after the time a visitor would wait).
SAID_IN_FRAMES = """
  const [cases, element] = arguments;
  return cases.map(([id, kind]) => {
    const d = document.getElementById(id).contentDocument;
    if (!d) return '';
    if (kind.endsWith('-module')) {
      const e = d.getElementById('unloaded');
      return e && d.defaultView.getComputedStyle(e).visibility === 'visible'
          ? e.textContent.replace(/\\s+/g, ' ').trim() : '';
    }
    const e = d.getElementById(element[id]);
    return e && !e.hidden ? e.textContent.trim() : '';
  });"""


def check_start_failures(session, site, label):
    """Every case of both pages at once, each in a frame of its own, so that the silent
    connections' wait and the notice's delay are waited once, not once a case."""
    cases, element, wanted = [], {}, {}
    for page, program, shown_in, lead in PAGES:
        for kind, phrases in START_CASES + tuple((kind, ()) for kind in MODULE_CASES):
            frame = f"{page}:{kind}"
            cases.append((frame, kind))
            element[frame] = shown_in
            wanted[frame] = (
                [lead + p.format(wasm=program + ".wasm", js=program + ".js") for p in phrases]
                or ["Plivora could not run: this page's code could not be loaded"])
    session.goto(site.url + QUIET_PAGE)
    session.script(
        "for (const [id, kind] of arguments[0]) {"
        "  const frame = document.createElement('iframe');"
        "  frame.id = id; frame.width = 300; frame.height = 200;"
        "  frame.src = '/f/' + kind + '/' + id.split(':')[0];"
        "  document.body.appendChild(frame);"
        "}", cases)

    # Polled frame by frame: they all load at once, so the slowest is still waited for once.
    for k, (frame, _) in enumerate(cases):
        check.until(lambda text: f"{label} {frame.replace(':', ', ')}: said in words: {text!r}",
                    lambda: session.script(SAID_IN_FRAMES, cases, element)[k],
                    lambda text: any(text.startswith(w) for w in wanted[frame]), interval=0.5)
    session.goto("about:blank")  # two dozen frames, failed or waiting, let go of at once


def check_page_code_lost(session, site, label):
    """A page whose code ran holds no words for a lost one (those whose modules never
    arrived are among the failures to start)."""
    shown = ("const e = document.getElementById('unloaded');"
             "return e ? (getComputedStyle(e).visibility === 'visible' &&"
             "            e.textContent.replace(/\\s+/g, ' ').trim()) : 'gone';")
    for page, *_ in PAGES:
        session.goto(site.url + page)
        wait_for(f"{page}'s code to run", lambda: session.script(shown) == "gone", 120, 0.2)
        check(True, f"{label} {page}: once its code runs, the words for a lost one are gone")


def check_silent_trace(session, site, label):
    """A script named by ?trace= whose server stops sending partway: the page says it is still
    waiting, and for how long, then gives up in words."""
    session.goto(site.url + "f/stall-trace/replay.html?trace=sessions/first.trace")
    page = ReplayPage(session)
    waiting = re.compile(r'^still waiting for "sessions/first\.trace": nothing has arrived for '
                         r'(\d+) s$')

    def quiet(state):
        found = waiting.match(state["status"])
        return int(found[1]) if found and not state["message"] else None
    first = quiet(check.until(lambda s: f"{label}: a script whose server went silent is said to "
                                        f"be still waited for: {s}",
                              page.state, lambda s: quiet(s) is not None))
    check.until(lambda s: f"{label}: and the words count the silence: {s}",
                page.state, lambda s: (quiet(s) or 0) > first)
    check.until(lambda s: f"{label}: then it is given up on in words, and nothing plays: {s}",
                page.state, lambda s: s["message"] == 'cannot read "sessions/first.trace": '
                                                     'nothing arrived for 20 s'
                and s["status"] == "No script yet" and not s["digest"])


def check_file_while_starting(session, site, tool, scratch):
    """A file chosen while the replay program is still on its way (its wasm held back by the
    server) is played once the program runs, not dropped unseen."""
    script = b"step 30\ndigest\n"
    path = os.path.join(scratch, "chosen-early.trace")
    with open(path, "wb") as out:
        out.write(script)
    site.released.clear()
    session.goto(site.url + "f/held-wasm/replay.html")
    wait_for("the page's code to take a file", lambda: session.script(
        "const f = document.getElementById('file'); return !!f && f.onchange !== null"), 120)
    session.choose_file("file", path)
    early = ReplayPage(session).state()
    site.released.set()
    state = ReplayPage(session).wait_for_state("the file chosen early to play",
                                               lambda s: bool(s["digest"] or s["message"]), 300)
    check(not early["digest"],  # read once: taken while the server held the program back
          f"{session.label}: a file chosen while the program is on its way plays nothing yet: "
          f"{early['status']!r}")
    check(state["digest"] == traced_last(tool, script) and not state["message"],
          f"{session.label}: a file chosen while the program is on its way plays once it runs: "
          f"{early['status']!r}, then {state}")


# --- Inflation within the bound ----------------------------------------------------------

def check_inflation(engine, site, figures):
    with open_browser(engine, site.url + "replay.html") as session:
        wait_for("the replay program", lambda: session.script(
            "return typeof Module === 'object' && !!Module._replayState && "
            "(window.plivoraFrames || 0) > 0 && (window.plivoraTicks || 0) > 5"), 120)
        before = page_processes(session)
        # 600 MiB: within Firefox's longest address (1 MiB); past the bound more than twice.
        session.script("location.hash = arguments[0]", link_bomb(600))
        state = wait_for("the link's refusal", lambda: (lambda s: s["message"] and s)(
            ReplayPage(session).state()), 300, 0.2)
        check("larger than 256 MiB" in state["message"] and not state["digest"],
              f"{session.label}: a link that inflates to 600 MiB is refused: {state}")
        after = page_processes(session)
        grown = max(after[pid] - before.get(pid, 0) for pid in after)
        figures.append(f"{session.label}: 600 MiB link: page process peak {max(after.values())}"
                       f" MiB, {grown} MiB over its peak before the link")
        check(grown <= BOUND_MIB + MARGIN_MIB,
              f"{session.label}: inflating stops at the bound: the page's process grew "
              f"{grown} MiB, within {BOUND_MIB} + {MARGIN_MIB}")


# --- Save and Share agree ----------------------------------------------------------------

PRESSES = """
  window.sharesSettled = 0;
  window.heldShares = null;  // while an array, each Share's packed session waits in it
  const read = Response.prototype.arrayBuffer;
  // Counted once the page's own handler of a Share's link has run (it is queued first).
  Response.prototype.arrayBuffer = function () {
    const packed = read.call(this);
    const held = !window.heldShares ? packed
        : new Promise(go => window.heldShares.push(go)).then(() => packed);
    return held.then(v => { setTimeout(() => window.sharesSettled++, 0); return v; },
                     e => { setTimeout(() => window.sharesSettled++, 0); throw e; });
  };
  window.downloads = [];
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) window.downloads.push(this.download);
  };
  window.clipboardAnswer = 'allow';
  const clipboard = { writeText: () => window.clipboardAnswer === 'allow' ? Promise.resolve()
      : Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')) };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
"""


def shown_now(session):
    return session.script(
        "const t = id => document.getElementById(id).textContent.trim();"
        "return {digest: t('digest'), message: t('message'),"
        " link: document.getElementById('link').getAttribute('href')};")


def settle(session, shares):
    wait_for("the Share to settle", lambda: session.script(
        "return window.sharesSettled") >= shares, 60)
    return shown_now(session)


def link_digest(tool, link):
    fragment = link.split("#", 1)[1]
    script = zlib.decompress(base64.urlsafe_b64decode(fragment + "=" * (-len(fragment) % 4)),
                             -15)
    return traced_last(tool, script)


def check_save_and_share(engine, site, tool):
    with open_browser(engine, site.url) as session:
        label = session.label
        session.wait_for_frames(1)
        wait_for("the page's program", lambda: session.script(
            "return !document.getElementById('share').disabled"), 60)
        session.script(PRESSES)
        shares = 0
        for _ in range(3):  # inputs between the presses, so that the two sessions differ
            session.hold(1, 250, 400)
            session.move(300, 380)
            session.release(1)
            session.script("document.getElementById('share').click();"
                           "document.getElementById('save').click();")
            shares += 1
            after = settle(session, shares)
            check(after["link"] is None and after["message"].startswith("saved as plivora-"),
                  f"{label}: Share then Save at once: the file's digest and no link: {after}")

        session.script("document.getElementById('save').click();"
                       "document.getElementById('share').click();")
        shares += 1
        after = settle(session, shares)
        check(after["link"] and after["message"] == "copied" and
              link_digest(tool, after["link"]) == after["digest"],
              f"{label}: Save then Share at once: the link, copied, and its digest: {after}")

        # A Share pressed while another is still being made takes over from it, even when the
        # earlier one's link is made last: the link shown is the later press's.
        session.script("window.heldShares = []; document.getElementById('share').click();")
        earlier = shown_now(session)["digest"]
        session.hold(1, 250, 400)
        session.move(300, 380)
        session.release(1)
        session.wait_for_frames(session.frames() + 10)  # steps after the pull
        session.script("document.getElementById('share').click();")
        later = shown_now(session)["digest"]
        wait_for("both Shares held", lambda: session.script(
            "return window.heldShares.length") == 2, 60)
        check(earlier != later,  # read once: each press's digest, shown as it was pressed
              f"{label}: the two Shares are of sessions that differ: {earlier}, {later}")
        session.script("window.releasing = window.heldShares; window.heldShares = null;"
                       "window.releasing[1]();")
        shares += 1
        settle(session, shares)
        session.script("window.releasing[0]();")
        shares += 1
        after = settle(session, shares)
        check(after["link"] and after["digest"] == later and
              # read once: both Shares have settled (waited for), and `later` was its press's
              link_digest(tool, after["link"]) == later,
              f"{label}: Share, then Share again while it is made, the first made last: the "
              f"later press's link and digest: {after}")

        # Two Saves and two Snapshots at once: each file a name of its own.
        session.script("window.downloads.length = 0;"
                       "for (const id of ['save', 'save', 'snapshot', 'snapshot'])"
                       "  document.getElementById(id).click();")
        names = check.until(lambda names: f"{label}: two Saves and two Snapshots at once, four "
                                          f"files: {names}",
                            lambda: session.script("return window.downloads.slice()"),
                            lambda names: len(names) == 4)
        kinds = sorted(name.rsplit(".", 1)[-1] for name in names)
        check(len(set(names)) == 4 and all(FILE_NAME.match(name) for name in names) and
              # read once: the wait's value, every file the four presses name
              kinds == ["png", "png", "trace", "trace"],
              f"{label}: within one second each file has a name of its own: {names}")

        session.script("window.clipboardAnswer = 'refuse';"
                       "document.getElementById('share').click();")
        shares += 1
        settle(session, shares)
        check.until(lambda after: f"{label}: a refused clipboard says to copy the link: {after}",
                    lambda: shown_now(session),
                    lambda after: after["link"] and after["message"] == "copy this link" and
                    link_digest(tool, after["link"]) == after["digest"])
        # A link whose fragment has base64's padding (its length made one that needs it).
        for script in (b"step 7\ndigest\n", b"step 8\ndigest\n", b"step 9\ndigest\n"):
            padded = fragment(script, padded=True)
            if padded.endswith("="):
                break
        state = replayed(session, site.url + "replay.html#" + padded, "a padded link")
        check(state["digest"] == traced_last(tool, script) and not state["message"],
              f"{label}: a link with base64's padding plays to its digest: {padded!r} {state}")


def check_small_screen(site):
    with open_browser("chromium", site.url) as session:
        session.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 560, "deviceScaleFactor": 1, "mobile": False})
        for page, ids in (("index.html", ("canvas", "save", "recording", "digest", "message",
                                          "link")),
                          ("replay.html", ("canvas", "status", "digest", "message", "file"))):
            session.goto(site.url + page)
            wait_for("the page to lay out", lambda: session.script(
                "return document.readyState === 'complete'"), 60)
            # The most the page shows at once: the notice, a digest, a message and a link.
            session.script(
                "const e = id => document.getElementById(id) || {};"
                "e('recording').hidden = false;"
                "e('digest').textContent = 'digest 0x3b2dde31e9d9a246';"
                "e('message').textContent = 'saved as plivora-20261226-120000.trace';"
                "e('link').textContent = location.href + 'replay.html#' + 'A'.repeat(300);")
            # As a visitor scrolls: the wheel, at the foot of the screen, away from the canvas.
            for delta, elements in ((3000, ids[1:]), (-3000, ids[:1])):
                session.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                    "type": "mouseWheel", "x": 180, "y": 550, "deltaX": 0, "deltaY": delta})
                for element in elements:
                    where = wait_for(f"#{element} in view", lambda: (lambda r: (
                        r[0] >= -1 and r[1] <= r[2] + 1) and r)(session.script(
                            "const r = document.getElementById(arguments[0])"
                            ".getBoundingClientRect(); return [r.top, r.bottom, innerHeight];",
                            element)), 10, 0.1)
                    check(where, f"360 x 560, {page}: scrolled, #{element} is in view: {where}")
        session.goto(site.url)
        check.until(lambda said: f"the 8 MiB notice says what Share does: {said!r}",
                    lambda: session.script("return document.getElementById('recording')"
                                           ".textContent.replace(/\\s+/g, ' ')"),
                    lambda said: "Save and Share give" not in said and "Share" in said
                    and "link" in said)


# --- The worker --------------------------------------------------------------------------

def site_hashes(site_dir):
    """Each kept file's SHA-256, by hand from the files, with the page as './'."""
    hashes = {}
    for name in KEPT:
        with open(os.path.join(site_dir, "index.html" if name == "./" else name), "rb") as f:
            hashes[name] = hashlib.sha256(f.read()).hexdigest()
    return hashes


def version_of(site_dir):
    with open(os.path.join(site_dir, "sw.js")) as worker:
        return re.search(r"var version = '(plivora-[0-9a-f]{16})';", worker.read())[1]


def rebuild(site_dir, marker=None, template=None):
    """A new build: the page and its program's script marked `marker`, and sw.js written
    again by the build's own step (from `template`, or the source's)."""
    if marker:
        with open(os.path.join(site_dir, "plivora.js"), "a") as script:
            script.write(f"\nwindow.plivoraBuild = '{marker}';\n")
        path = os.path.join(site_dir, "index.html")
        with open(path) as f:
            text = re.sub(r'<meta name="build" content="[^"]*">', "", f.read())
        with open(path, "w") as f:
            f.write(text.replace("<title>Plivora</title>",
                                 f'<title>Plivora</title><meta name="build" content="{marker}">'))
    files = KEPT[1:]
    subprocess.run(["cmake", f"-DSITE={site_dir}",
                    f"-DTEMPLATE={template or os.path.join(WEB, 'sw.js')}",
                    "-DFILES=" + ";".join(files), "-P",
                    os.path.join(WEB, "service_worker.cmake")], check=True, timeout=60)
    return version_of(site_dir)


def caches_hashed(session):
    """{cache: {file: SHA-256 of its body}}, as the page sees the caches."""
    kept = session.script("""
      const hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');
      return caches.keys().then(names => Promise.all(names.map(name => caches.open(name)
        .then(c => c.keys().then(keys => Promise.all(keys.map(k => c.match(k)
          .then(r => r.arrayBuffer()).then(b => crypto.subtle.digest('SHA-256', b))
          .then(h => [k.url, hex(h)])))))
        .then(files => [name, files]))));""")
    base = session.script("return new URL('./', location.href).href")
    return {name: {url[len(base):] or "./": digest for url, digest in files}
            for name, files in kept}


def worker_state(session):
    return session.script(
        "return navigator.serviceWorker.getRegistration().then(r => r ? {"
        " active: r.active && r.active.state, waiting: !!r.waiting,"
        " installing: !!r.installing, controlled: !!navigator.serviceWorker.controller}"
        " : null)")


def build_of(session):
    """The build of the open page, and of the program's script it runs ('first' unmarked)."""
    page, script = session.script(
        "return [(document.querySelector('meta[name=build]') || {}).content || 'first',"
        " window.plivoraBuild || 'first']")
    return page if page == script else f"a mix: page {page}, script {script}"


def wait_whole(session, site_dir, version, what):
    wanted = site_hashes(site_dir)
    return wait_for(what, lambda: caches_hashed(session).get(version) == wanted, 120, 0.5)


def page_runs(session):
    wait_for("the page's frames", lambda: session.script(
        "return (window.plivoraFrames || 0) > 10 || "
        "!document.getElementById('failed').hidden"), 120, 0.2)
    failed = session.script("const f = document.getElementById('failed');"
                            "return f.hidden ? '' : f.textContent")
    return not failed, failed


def check_worker(engine, site_dir, tool, figures):
    tiny = b"step 20\ndigest\n"
    expected = traced_last(tool, tiny)
    with HostileServer(site_dir) as site, open_browser(engine, site.url + QUIET_PAGE) as session:
        label = session.label
        site.pretty = True  # every visit from here on through the host's redirects
        site.faults = {"plivora.wasm": "portal"}
        session.goto(site.url)
        said = wait_for("the portal's answer said", lambda: session.script(
            "const f = document.getElementById('failed'); return !f.hidden && f.textContent"),
            60)
        check("plivora.wasm arrived damaged" in said, f"{label}: a portal's answer: {said!r}")
        # Files the live page never asks for: once one is asked for, the worker's install has
        # begun, and its end is not mistaken for the moment before the page registered it.
        wait_for("the install to begin", lambda: site.asked & {
            "/replay.html", "/replay_page.js", "/replay_controls.js", "/sessions/first.trace"},
            120, 0.2)
        wait_for("the install to end", lambda: (lambda s: s is None or not s["installing"])(
            worker_state(session)), 120, 0.2)
        registered, kept = worker_state(session), caches_hashed(session)
        check(not (registered or {}).get("active") and not kept,  # read once: the install ended
              f"{label}: a captive portal's answer fails the install, and nothing is kept: "
              f"{registered}, {list(kept)}")
        # Without a worker, on a host that redirects: the page's link plays.
        state = replayed(session, site.url + "replay.html#" + fragment(tiny), "a link")
        check.until(lambda path: f"{label}: without the worker, replay.html redirected to "
                                 f"/replay plays its link: {state}",
                    lambda: session.script("return location.pathname"),
                    lambda path: state["digest"] == expected and path == "/replay")

        site.faults = {}
        version = version_of(site_dir)
        session.goto(site.url)
        runs, failed = page_runs(session)
        check(runs, f"{label}: with the portal gone, the page runs from the network: {failed}")
        wait_for("the worker", lambda: (worker_state(session) or {}).get("active")
                 == "activated", 120, 0.2)
        check.until(lambda kept: f"{label}: a later visit installs the site whole, on a host "
                                 f"that redirects, each file with the build's hash: "
                                 f"{sorted(kept.get(version, {}))}",
                    lambda: caches_hashed(session),
                    lambda kept: kept == {version: site_hashes(site_dir)})

        for url, what in ((site.url + "replay.html#" + fragment(tiny), "replay.html"),
                          (site.url + "replay#" + fragment(tiny), "/replay")):
            state = replayed(session, url, what)
            check.until(lambda controlled: f"{label}: with the worker, {what} plays its link: "
                                           f"{state}, {controlled}",
                        lambda: session.script("return !!navigator.serviceWorker.controller"),
                        lambda controlled: state["digest"] == expected and controlled)

        # A wrong file in the cache: dropped whole, the page the network's, filled again.
        session.goto(site.url)
        session.script("return caches.open(arguments[0]).then(c => c.put('replay.js',"
                       " new Response('this is not replay.js', {headers:"
                       " {'Content-Type': 'text/javascript'}})))", version)
        state = replayed(session, site.url + "replay.html#" + fragment(tiny), "a link")
        check(state["digest"] == expected,
              f"{label}: a cache holding a wrong file is not served from: {state}")
        wait_whole(session, site_dir, version, "the cache filled again, whole")
        check(True, f"{label}: and it is filled again with the build's own files")

        # The server gone, its connections closed: the worker's own fetches fail.
        session.goto(site.url)
        site.close()
        runs, failed = page_runs(session)
        check(runs, f"{label}: with the server gone, the page opens from the cache: {failed}")
        for page in ("replay.html", "replay"):
            state = replayed(session, site.url + page + "#" + fragment(tiny), "offline")
            check(state["digest"] == expected, f"{label}: and a link to {page} plays: {state}")
        session.script("return caches.open(arguments[0]).then(c => c.delete('replay.wasm'))",
                       version)
        state = replayed(session, site.url + "replay.html#" + fragment(tiny),
                         "offline without replay.wasm")
        check(state["message"] == "replay.wasm could not be loaded: the connection failed; "
              "reload the page to try again",
              f"{label}: offline, a cache that lost the program says so: {state}")
        check_damaged_offline(session, site, site_dir, version, label)
        # Back, on the same address: the cache that lacks a file is dropped, filled again.
        site = HostileServer(site_dir, int(site.url.rsplit(":", 1)[1].strip("/")))
        try:
            check_builds(session, site, site_dir, version, label)
        finally:
            site.close()


def check_damaged_offline(session, site, site_dir, version, label):
    """Offline, a file in the cache that fails its hash is never served, even one that would
    run: it is dropped, and the page says that its code could not be loaded."""
    session.script(
        "return caches.open(arguments[0]).then(c => c.match('live_page.js')"
        ".then(r => r.text()).then(t => c.put('live_page.js', new Response("
        "t + '\\nwindow.damagedRan = true;\\n',"
        " {headers: {'Content-Type': 'text/javascript'}}))))",
        version)
    session.goto(site.url)
    said = ("const e = document.getElementById('unloaded');"
            "return [!!window.damagedRan, !!e && getComputedStyle(e).visibility === 'visible' &&"
            " e.textContent.replace(/\\s+/g, ' ').trim()];")
    check.until(lambda seen: f"{label}: offline, a damaged live_page.js in the cache does not "
                             f"run, and the page says its code could not be loaded: {seen}",
                lambda: session.script(said),
                lambda seen: not seen[0] and str(seen[1]).startswith(
                    "Plivora could not run: this page's code could not be loaded"))
    built = site_hashes(site_dir)
    check.until(lambda kept: f"{label}: and the damaged file is dropped from the cache, what is "
                             f"left as the build made it: {sorted(kept)}",
                lambda: caches_hashed(session).get(version, {}),
                lambda kept: kept and "live_page.js" not in kept and
                all(built[name] == digest for name, digest in kept.items()))


def check_builds(session, site, site_dir, version, label):
    session.goto(site.url)
    runs, failed = page_runs(session)
    check(runs, f"{label}: back online, the page runs: {failed}")
    wait_whole(session, site_dir, version, "the cache filled again, whole")
    check(True, f"{label}: and a cache that lacked a file is filled again with this build's")

    # A new build: while its worker waits, the old cache is whole and serves the open page.
    first = site_hashes(site_dir)
    second = rebuild(site_dir, marker="second")
    second_files = site_hashes(site_dir)
    look_for_update(session, site.url)  # looked for now, not when the browser next would
    wait_for("the new build's worker to wait", lambda: (worker_state(session) or {}).get(
        "waiting"), 300, 0.2)
    session.goto(site.url)
    check.until(lambda seen: f"{label}: while the new worker waits, the old cache is whole and "
                             f"serves the open page, and the new one is whole: "
                             f"{[(n, len(f)) for n, f in seen[0].items()]}",
                lambda: (caches_hashed(session), build_of(session)),
                lambda seen: seen == ({version: first, second: second_files}, "first"))

    # The old cache loses a file while yet another build goes on the server: never a mix. The
    # open page, asking for the file it lost, gets its own build's or nothing.
    session.script("return caches.open(arguments[0]).then(c => c.delete('plivora.js'))",
                   version)
    rebuild(site_dir, marker="third")
    third_files = site_hashes(site_dir)
    asked = session.script(
        "const hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0'))"
        ".join('');"
        "return fetch('plivora.js').then(r => r.arrayBuffer())"
        ".then(b => crypto.subtle.digest('SHA-256', b)).then(hex, () => 'refused')")
    check(asked in (first["plivora.js"], "refused"),  # read once: one fetch's answer
          f"{label}: a file lost from the cache of an open page comes only as its build made "
          f"it: {asked[:16]}, the build's {first['plivora.js'][:16]}")
    session.goto(site.url)
    runs, failed = page_runs(session)
    check.until(lambda built: f"{label}: a cache lacking a file, with a new build on the server: "
                              f"the page is the new build's, from the network, and runs: "
                              f"{built}, {failed}",
                lambda: build_of(session), lambda built: runs and built == "third")
    # Polled: the open page's look for a new worker may be filling the third build's cache.
    check.until(lambda kept: f"{label}: the old cache is dropped whole, never patched with "
                             f"another build's files: {[(n, len(f)) for n, f in kept.items()]}",
                lambda: caches_hashed(session),
                lambda kept: version not in kept and all(files in (second_files, third_files)
                                                         for files in kept.values()))


def check_worker_names(site_dir, scratch):
    """The build's own step: the same input, the same name; only the worker's code changed,
    a new name; each file's hash as the file's."""
    copy = os.path.join(scratch, "names")
    shutil.copytree(site_dir, copy)
    first = rebuild(copy)
    check(first == version_of(site_dir) and rebuild(copy) == first,
          f"the build's worker name depends on its input alone: {first}")
    template = os.path.join(scratch, "sw.js")
    with open(os.path.join(WEB, "sw.js")) as f, open(template, "w") as out:
        out.write(f.read().replace("'use strict';", "'use strict';  // a change of code alone"))
    changed = rebuild(copy, template=template)
    check(changed != first, f"a build changing only the worker's code names a new cache: "
                            f"{changed} after {first}")
    with open(os.path.join(copy, "sw.js")) as worker:
        written = dict(re.findall(r"^  '([^']+)': '([0-9a-f]{64})'", worker.read(), re.M))
    check(written == site_hashes(copy), "the worker holds each file's SHA-256")


def main():
    engine = engine_from_arguments(sys.argv)
    site_dir, tool = sys.argv[1], sys.argv[2]
    figures = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "site")
        shutil.copytree(site_dir, copy)  # the worker's checks make new builds of it
        write_quiet_page(copy)
        # A minute old, so that a new build's files are newer by the server's clock.
        for folder, _, names in os.walk(copy):
            for name in names:
                os.utime(os.path.join(folder, name), (time.time() - 60,) * 2)
        if engine == "chromium":
            check_worker_names(site_dir, scratch)
        with HostileServer(copy) as site:
            check_inflation(engine, site, figures)
            with open_browser(engine, site.url + QUIET_PAGE) as session:
                check_start_failures(session, site, session.label)
                check_page_code_lost(session, site, session.label)
                check_file_while_starting(session, site, tool, scratch)
                check_silent_trace(session, site, session.label)
            check_save_and_share(engine, site, tool)
            if engine == "chromium":
                check_small_screen(site)
        check_worker(engine, copy, tool, figures)
    print("\n".join(figures))


if __name__ == "__main__":
    run_checks(main, check)
