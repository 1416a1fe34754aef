"""The two pages as the tests work them: what each shows, read in one call, and the waits the
tests make on it. Every wait polls until a deadline; none sleeps for a fixed time.

  LivePage(session)    index.html: Save, Share, the digest and the message
  ReplayPage(session)  replay.html: its status, digest, message, speed and pause button
"""
import os
import re

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from .browser import Firefox, open_browser
from .xsession import Failure, wait_for

PLAY_TIMEOUT = 900  # a slow machine plays a few thousand steps a minute at the least
STILL_FRAMES = 30  # how long something that must not change is watched, in animation frames
# A second file of the same second is named with -2, -3 and on after the time.
SAVED = re.compile(r"^plivora-(\d{8})-(\d{6})(?:-\d+)?\.trace$")


def text_of(session, element):
    return session.script(f"return document.getElementById('{element}').textContent.trim()")


class ReplayPage:
    def __init__(self, session):
        self.session = session

    def state(self):
        return self.session.script(
            "const t = id => document.getElementById(id).textContent.trim();"
            "return {status: t('status'), digest: t('digest'), message: t('message'),"
            "        speed: t('speed'), pause: t('pause')};")

    def wait_for_program(self, timeout=60):
        # The controls act once the program runs, and it runs before the first frame: its
        # exports alone appear earlier, when a click is still dropped.
        wait_for("the page's program", lambda: self.session.script(
            "return typeof Module === 'object' && !!Module._replayState"
            " && window.plivoraFrames > 0"), timeout)

    def wait_for_state(self, what, expected, timeout=60, interval=0.05):
        """Polls until `expected` holds: a predicate of the state, or a dict of the values it
        must have (None: any)."""
        if isinstance(expected, dict):
            wanted = expected

            def expected(state):
                return all(want is None or state[key] == want for key, want in wanted.items())

        def holds():
            state = self.state()
            return state if expected(state) else None
        try:
            return wait_for(what, holds, timeout, interval)
        except Failure:
            raise Failure(f"timed out waiting for {what}: the page shows {self.state()}") from None

    def wait_for_digest(self, what, interval=0.2):
        """The state once the script has ended on a digest; a message on the way fails."""
        def shown(state):
            if state["message"]:
                raise Failure(f"{what}: the replay page says {state['message']!r}")
            return bool(state["digest"])
        return self.wait_for_state(f"{what} to end with a digest", shown, PLAY_TIMEOUT, interval)

    def stays(self, what, expected, frames=STILL_FRAMES):
        """`expected` (as wait_for_state takes it) holds now and still holds after the page has
        seen `frames` more animation frames, however long they take: the state then, or None."""
        self.wait_for_state(what, expected)
        self.session.wait_for_ticks(self.session.ticks() + frames)
        state = self.state()
        if isinstance(expected, dict):
            return state if all(want is None or state[key] == want
                                for key, want in expected.items()) else None
        return state if expected(state) else None

    def faster(self, times=6):
        """The speed doubled `times` times by its key: 64 steps a frame for 6."""
        self.session.script(
            "for (let k = 0; k < arguments[0]; k++) document.dispatchEvent("
            "new KeyboardEvent('keydown', {key: '+', bubbles: true}));", times)


def steps_shown(state):
    """The script's steps played, from a status such as 'step 12 of 6400, paused'."""
    words = state["status"].split()
    return int(words[1]) if words[:1] == ["step"] else None


class LivePage:
    def __init__(self, session):
        self.session = session

    def wait_for_program(self, timeout=60):
        self.session.wait_for_frames(1)
        wait_for("the page's program", lambda: self.session.script(
            "return !document.getElementById('share').disabled"), timeout)

    def allow_downloads(self, downloads):
        self.session.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                            {"behavior": "allow", "downloadPath": downloads})

    def save(self, downloads, click=True):
        """Presses Save (or, without `click`, has it clicked with no mouse button: a real
        click's release is an input, and would write the steps before it); returns the file
        that arrived and the digest the page shows."""
        before = set(os.listdir(downloads))
        if click:
            self.session.driver.find_element("id", "save").click()
        else:
            self.session.script("document.getElementById('save').click()")
        digest = text_of(self.session, "digest")

        def arrived():
            new = [name for name in set(os.listdir(downloads)) - before if SAVED.match(name)]
            return new[0] if new else None
        name = wait_for("the saved file", arrived, 60)
        return os.path.join(downloads, name), digest

    def share(self, click=True):
        """Presses Share (or, without `click`, has the button clicked without a press and
        release of the mouse, as any engine can); returns the link (None when the page made
        none), the digest shown, and the page's message."""
        self.session.script("document.getElementById('message').textContent = 'waiting';")
        if click:
            self.session.driver.find_element("id", "share").click()
        else:
            self.session.script("document.getElementById('share').click()")
        link = wait_for("the link or a message", lambda: self.session.script(
            "const link = document.getElementById('link').getAttribute('href');"
            "const said = document.getElementById('message').textContent;"
            "return link ? [link] : said && said !== 'waiting' && [null];"), 60)[0]
        return link, text_of(self.session, "digest"), text_of(self.session, "message")


# The iframe the live page's Share offers: the embed of the session, full width up to 500 px and
# no taller than the screen, square.
SNIPPET = re.compile(r'<iframe src="[^"]*/replay\.html\?embed#[A-Za-z0-9_-]+" width="500" '
                     r'height="500" style="display:block;width:min\(100%,500px,100vh\);'
                     r'height:auto;aspect-ratio:1/1;border:0" title="Plivora" '
                     r'loading="lazy"></iframe>')


def shared_snippet(session, site, timeout=PLAY_TIMEOUT):
    """The live page's Share, after some frames: {snippet, digest}, the iframe it offers and the
    digest it showed."""
    session.goto(site.url + "index.html")
    session.wait_for_ticks(120, timeout)
    session.script("document.getElementById('share').click()")
    return wait_for("the snippet", lambda: session.script(
        "const s = document.getElementById('snippet');"
        "return s.value && !document.getElementById('embedding').hidden &&"
        " {snippet: s.value, digest: document.getElementById('digest').textContent.trim()};"),
        timeout, interval=0.2)


def start_page(site, engine="chromium", **options):
    """A browser of `engine` on the live page, once its program runs; open_browser's options."""
    session = open_browser(engine, site.url, **options)
    LivePage(session).wait_for_program()
    return session


def replayed_digest(link, engine="chromium"):
    """The digest a fresh browser of `engine` ends on, playing `link` at the page's speed."""
    with open_browser(engine, link) as fresh:
        return ReplayPage(fresh).wait_for_digest("the link's session", interval=0.5)["digest"]


def type_key(session, key):
    """A key as the user types it, in any engine, to what has the focus."""
    if isinstance(session, Firefox):
        session._ask("key", key=key)
    else:
        ActionChains(session.driver).send_keys(Keys.SPACE if key == " " else key).perform()


def gif_fields(session, **values):
    """The replay page's GIF span and size set as a visitor's edits set them (a 'change' each):
    from=, to=, half=."""
    session.script("const [values] = arguments;"
                   "for (const [id, v] of Object.entries(values)) {"
                   "  const e = document.getElementById(id);"
                   "  if (e.type === 'checkbox') e.checked = v; else e.value = v;"
                   "  e.dispatchEvent(new Event('change')); }", {
                       ("gif-" + key): value for key, value in values.items()})


def click(session, element_id):
    """A click on the element, as the user's, in any engine."""
    if isinstance(session, Firefox):
        # Brought into view first, as WebDriver's own click brings it: the bridge's pointer
        # cannot reach past the view.
        x, y = session.script("const e = document.getElementById(arguments[0]);"
                              "e.scrollIntoView({block: 'nearest', inline: 'nearest'});"
                              "const r = e.getBoundingClientRect(); return [r.x + r.width / 2,"
                              " r.y + r.height / 2];", element_id)
        session._ask("mouse", kind="move", x=x, y=y)
        session._ask("mouse", kind="down", x=x, y=y, button="left")
        session._ask("mouse", kind="up", x=x, y=y, button="left")
    else:
        session.driver.find_element("id", element_id).click()


def drag(session, button, points):
    """A drag with `button` through `points` of the canvas, in a browser or the X session."""
    session.hold(button, *points[0])
    for x, y in points[1:]:
        session.move(x, y)
    session.release(button)


# Keys by their names as puppeteer names them, for Selenium's engines.
SELENIUM_KEYS = {"ArrowLeft": Keys.ARROW_LEFT, "ArrowRight": Keys.ARROW_RIGHT,
                 "ArrowUp": Keys.ARROW_UP, "ArrowDown": Keys.ARROW_DOWN, "Shift": Keys.SHIFT,
                 "Control": Keys.CONTROL, "Alt": Keys.ALT, "Tab": Keys.TAB, " ": Keys.SPACE,
                 "Home": Keys.HOME, "End": Keys.END, "PageUp": Keys.PAGE_UP,
                 "PageDown": Keys.PAGE_DOWN}


def keys(session, *strokes):
    """Keys as the user presses them, in any engine, to what has the focus: each stroke is a
    key's name ("ArrowLeft", "z", "Tab"), pressed and let go, or ("down", name) and
    ("up", name) for a key held and let go later."""
    if isinstance(session, Firefox):
        for stroke in strokes:
            kind, name = stroke if isinstance(stroke, tuple) else ("press", stroke)
            session._ask({"press": "key", "down": "keyDown", "up": "keyUp"}[kind], key=name)
        return
    chain = ActionChains(session.driver)
    for stroke in strokes:
        kind, name = stroke if isinstance(stroke, tuple) else ("press", stroke)
        key = SELENIUM_KEYS.get(name, name)
        if kind in ("press", "down"):
            chain.key_down(key)
        if kind in ("press", "up"):
            chain.key_up(key)
    chain.perform()


def press_key(session, key):
    """A key as the user types it, named as Puppeteer names it (Home, ArrowLeft, [ ...), to
    what has the focus, in any engine."""
    keys(session, key)


def cut_after(script, step):
    """`script` (text) up to its step `step` and no further, a `step` line cut where it
    passes it, then a digest line: what plivora-trace prints last for it is the digest of the
    state after that step."""
    kept, played = [], 0
    for line in script.split("\n"):
        words = line.split()
        if words[:1] == ["step"]:
            if played >= step:
                break
            count = min(int(words[1]), step - played)
            kept.append(f"step {count}")
            played += count
        elif words[:1] not in ([], ["digest"], ["dump"]):
            if played >= step and step > 0:
                break
            kept.append(line)
    return "\n".join(kept) + "\ndigest\n"


def timeline_point(session, share):
    """Where on the replay page's timeline a press lands on `share` of its length (0 its
    start, 1 its end), in the canvas's pixels as the kit's pointer takes them."""
    return session.script(
        "const bar = document.getElementById('progress').getBoundingClientRect();"
        "const canvas = document.getElementById('canvas').getBoundingClientRect();"
        "return [bar.left + arguments[0] * bar.width - canvas.left,"
        " bar.top + bar.height / 2 - canvas.top];", share)


def digests_along(tool, script, first, last):
    """The digest plivora-trace prints after each step from `first` (1 or later) to `last` of
    `script` (text), each as cut_after would have it, from one run: {step: digest line}."""
    from .trace import traced
    kept, played = [], 0
    for line in script.split("\n"):
        words = line.split()
        if words[:1] == ["step"]:
            count = int(words[1])
            bulk = max(0, min(count, first - 1 - played))
            if bulk:
                kept.append(f"step {bulk}")
            for _ in range(count - bulk):
                if played + bulk >= last:
                    break
                kept.append("step 1\ndigest")
                bulk += 1
            played += bulk
            if played >= last:
                break
        elif words[:1] not in ([], ["digest"], ["dump"]):
            kept.append(line)
    printed = [line for line in traced(tool, "\n".join(kept) + "\n").split("\n")
               if line.startswith("digest ")]
    return dict(zip(range(first, last + 1), printed))
