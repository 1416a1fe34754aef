"""Plivora's site served on the loopback address and opened in a real browser engine, with the
mouse as a user moves it; the same interface as the X session of the window tests
(screenshot, hold, move, release, alive), so that their checks serve both, in every engine.

The engines, named as the tests' --engine takes them:
  chromium  Chromium through chromedriver (on PATH, or $PLIVORA_CHROMIUM, $PLIVORA_CHROMEDRIVER)
  firefox   Firefox ESR over WebDriver BiDi, through puppeteer-core (firefox_bridge.mjs;
            $PLIVORA_FIREFOX, /usr/bin/firefox-esr by default)
  webkit    WebKitGTK's MiniBrowser through WebKitWebDriver, in an Xvfb of its own
            ($PLIVORA_MINIBROWSER, Debian's by default)
Anything that cannot be started raises, so a test fails, never skips. With PLIVORA_SLOW_MOTION
set, every engine runs its pages slowly (tests/kit/slow_motion.py).
"""
import base64
import functools
import glob
import http.server
import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
web = os.path.join(here, "..", "web")  # the browser tests' npm packages, and the bridge

from . import slow_motion
from .xsession import ANSWER_TIMEOUT, Failure, parse_ppm, start_xvfb, stop, wait_for
from selenium import webdriver
from selenium.common.exceptions import SessionNotCreatedException
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions
from selenium.webdriver.webkitgtk.service import Service as WebKitService

ENGINES = ("chromium", "firefox", "webkit")


class Server(http.server.ThreadingHTTPServer):
    """A threading HTTP server that keeps its open connections, so that closing it really
    takes it away: a browser's kept-alive connection would otherwise still be answered."""
    daemon_threads = True

    def __init__(self, handler, port=0):
        super().__init__(("127.0.0.1", port), handler)
        self.connections, self.lock = set(), threading.Lock()

    def process_request(self, request, address):
        with self.lock:
            self.connections.add(request)
        super().process_request(request, address)

    def shutdown_request(self, request):
        with self.lock:
            self.connections.discard(request)
        super().shutdown_request(request)

    def close(self):
        self.shutdown()
        with self.lock:
            for connection in list(self.connections):
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self.connections.clear()
        self.server_close()


class Site:
    """A static server for `directory` on 127.0.0.1, on a port of the system's choosing."""

    def __init__(self, directory):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=directory)
        self.server = Server(handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


def find(setting, name):
    path = os.environ.get(setting) or shutil.which(name)
    if not path:
        raise Failure(f"{name} not found on PATH (or set {setting})")
    return path


def engine_from_arguments(argv):
    """Takes --engine NAME out of argv (chromium when absent) and returns the name."""
    if "--engine" not in argv:
        return "chromium"
    at = argv.index("--engine")
    engine = argv[at + 1] if at + 1 < len(argv) else None
    if engine not in ENGINES:
        raise SystemExit(f"--engine takes one of {', '.join(ENGINES)}")
    del argv[at:at + 2]
    return engine


def flag_from_arguments(argv, flag):
    """Takes `flag` (such as --native) out of argv: whether it was there."""
    if flag not in argv:
        return False
    argv.remove(flag)
    return True


def open_browser(engine, url, scale=1, webgl=True, touch=False, reduced_motion=False):
    """A browser of `engine` showing `url`. `scale` and `touch` (a phone's screen) are
    Chromium's alone; `webgl=False` switches WebGL off as each engine's own setting does;
    `reduced_motion` has the page told that its visitor asks for less motion (Chromium's
    emulated media, Firefox's preference, GTK's animations switched off for WebKitGTK)."""
    if engine != "chromium" and (scale != 1 or touch):
        raise Failure(f"{engine}: only Chromium emulates a screen density or a touch screen")
    kind = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}[engine]
    session = kind(url, scale=scale, webgl=webgl, touch=touch, reduced_motion=reduced_motion)
    # The label is what the browser itself reports: a test that meant one engine and ran in
    # another would otherwise pass unseen.
    name = {"chromium": "Chromium ", "firefox": "Firefox ", "webkit": "WebKitGTK "}[engine]
    if not session.label.startswith(name):
        session.close()
        raise Failure(f"asked for {engine}, but the browser is {session.label}")
    return session


def side_by_side(*tasks):
    """Runs each task (a function of no arguments, most often a browser session and its
    checks) in a thread of its own and waits for them all; then raises the first failure, in
    the order given. A session mostly waits on its browser, so several side by side take
    little longer than the longest of them."""
    failures = [None] * len(tasks)

    def run(k):
        try:
            tasks[k]()
        except BaseException as failure:  # noqa: B036 - raised again below, in this thread
            failures[k] = failure
    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(tasks))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for failure in failures:
        if failure is not None:
            raise failure


# X numbering, as xdotool's: (name, the `buttons` bit, W3C's button number)
BUTTONS = {1: ("left", 1, 0), 2: ("middle", 4, 1), 3: ("right", 2, 2)}


class Browser:
    """What every engine offers the checks. An engine provides label, script, _pointer,
    _canvas_png, choose_file, errors and close."""
    label = "?"

    def __init__(self):
        self.held = set()
        self.at = (0, 0)

    def wait_for_frames(self, count, timeout=120):
        """Until the page has drawn `count` frames: a page draws only when what it shows
        changes, so this waits on a change; ticks are for time passing."""
        return wait_for(f"{count} frames drawn", lambda: (self.script(
            "return window.plivoraFrames || 0") or 0) >= count, timeout)

    def frames(self):
        return self.script("return window.plivoraFrames || 0") or 0

    def wait_for_ticks(self, count, timeout=120):
        """Until the page has seen `count` animation frames, drawn or not: the page's clock,
        which goes on while it is paused or still and nothing is drawn."""
        return wait_for(f"{count} animation frames", lambda: (self.script(
            "return window.plivoraTicks || 0") or 0) >= count, timeout)

    def ticks(self):
        return self.script("return window.plivoraTicks || 0") or 0

    def alive(self):
        return self.script("return document.readyState") == "complete"

    def canvas_origin(self):
        return self.script("const r = document.getElementById('canvas').getBoundingClientRect();"
                           "return [r.left, r.top];")

    def screenshot(self, png=None, screen_pixels=False):
        """The canvas as a 500 x 500 picture in CSS pixels, whatever the screen's density, or
        with `screen_pixels` as the screen shows it."""
        blob = self._canvas_png()
        if png:
            with open(png, "wb") as out:
                out.write(blob)
        resize = [] if screen_pixels else ["-resize", "500x500!"]
        ppm = subprocess.run(["convert", "png:-", *resize, "ppm:-"], input=blob,
                             capture_output=True, timeout=ANSWER_TIMEOUT)
        if ppm.returncode != 0:
            raise Failure("convert could not read the screenshot")
        return parse_ppm(ppm.stdout)

    def move(self, x, y):
        self._pointer("move", x, y)
        self.at = (x, y)

    def hold(self, button, x, y):
        """As the X session's: pressed at canvas pixel (x, y), dragged a pixel and back."""
        self.move(x, y)
        self.held.add(button)
        self._pointer("down", x, y, button)
        self.move(x + 1, y)
        self.move(x, y)

    def release(self, button):
        self.held.discard(button)
        self._pointer("up", *self.at, button)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


class WebDriverBrowser(Browser):
    """What Chromium and WebKit share: a Selenium session, in self.driver."""

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def goto(self, url):
        self.driver.get(url)

    def choose_file(self, element_id, path):
        self.driver.find_element("id", element_id).send_keys(path)

    def frame_script(self, selector, source, *args):
        """As script, inside the page's iframe that `selector` finds (of any origin); a tuple
        of selectors finds a frame in a frame."""
        for one in (selector,) if isinstance(selector, str) else selector:
            self.driver.switch_to.frame(self.driver.find_element("css selector", one))
        try:
            return self.driver.execute_script(source, *args)
        finally:
            self.driver.switch_to.default_content()

    def _canvas_png(self):
        return self.driver.find_element("id", "canvas").screenshot_as_png


class Chromium(WebDriverBrowser):
    def __init__(self, url, scale=1, webgl=True, touch=False, reduced_motion=False):
        super().__init__()
        self.profile = tempfile.mkdtemp(prefix="plivora-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = find("PLIVORA_CHROMIUM", "chromium")
        flags = ["--headless=new", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--enable-unsafe-swiftshader", "--window-size=800,700",
                 f"--force-device-scale-factor={scale}", f"--user-data-dir={self.profile}"]
        if not webgl:
            flags += ["--disable-webgl", "--disable-3d-apis"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to start as root without it
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # A Chromium that a loaded machine starts too slowly for chromedriver ("chrome not
        # reachable") is started once more, as the X server is; the second failure stands.
        for attempt in range(2):
            service = ChromeService(find("PLIVORA_CHROMEDRIVER", "chromedriver"))
            try:
                self.driver = webdriver.Chrome(service=service, options=options)
                break
            except SessionNotCreatedException:
                if attempt == 1:
                    shutil.rmtree(self.profile, ignore_errors=True)
                    raise
            except Exception:
                shutil.rmtree(self.profile, ignore_errors=True)
                raise
        self.label = "Chromium " + self.driver.capabilities.get("browserVersion", "?")
        self.driver.set_script_timeout(ANSWER_TIMEOUT)
        if touch:  # a phone's screen: touch events, and 'ontouchstart' where pages look for it
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                        {"enabled": True, "maxTouchPoints": 1})
        if reduced_motion:  # before the page loads, which reads it as it starts
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
                {"name": "prefers-reduced-motion", "value": "reduce"}]})
        self.goto(url)

    def goto(self, url):
        if slow_motion.wanted():  # set again for each page: a new one may start a new renderer
            self.driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate",
                                        {"rate": slow_motion.throttle_rate()})
        self.driver.get(url)

    def errors(self):
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE"]

    def _pointer(self, kind, x, y, button=None):
        left, top = self.canvas_origin()
        name = BUTTONS[button][0] if button else "none"
        held = sum(BUTTONS[b][1] for b in self.held)
        kinds = {"move": "mouseMoved", "down": "mousePressed", "up": "mouseReleased"}
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kinds[kind], "x": left + x, "y": top + y, "button": name, "buttons": held,
            "clickCount": 0 if kind == "move" else 1})

    def touch(self, x, y):
        """A finger put down 30 pixels left of canvas pixel (x, y) and slid there: a touch moves
        nothing until it has gone further than a tap's slop."""
        left, top = self.canvas_origin()
        for kind, at in (("touchStart", x - 30), ("touchMove", x)):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": left + at, "y": top + y, "id": 1}]})

    def lift(self):
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchEnd", "touchPoints": []})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


class WebKit(WebDriverBrowser):
    """MiniBrowser needs an X display even to draw off screen: an Xvfb of its own."""

    def __init__(self, url, scale=1, webgl=True, touch=False, reduced_motion=False):
        super().__init__()
        self.xvfb, env = start_xvfb("1400x1000x24")  # room for a phone held upright, 390 x 844
        self.service = None
        self.settings = None
        try:
            if reduced_motion:  # WebKitGTK asks for less motion where GTK's animations are off
                self.settings = tempfile.mkdtemp(prefix="plivora-gtk-")
                for gtk in ("gtk-3.0", "gtk-4.0"):
                    os.makedirs(os.path.join(self.settings, gtk))
                    with open(os.path.join(self.settings, gtk, "settings.ini"), "w") as ini:
                        ini.write("[Settings]\ngtk-enable-animations=false\n")
                env = {**env, "XDG_CONFIG_HOME": self.settings}
            options = WebKitOptions()
            options.binary_location = os.environ.get("PLIVORA_MINIBROWSER") or next(
                iter(sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser"))), "MiniBrowser")
            options.add_argument("--automation")
            if not webgl:
                options.add_argument("--enable-webgl=false")
            self.service = WebKitService(find("PLIVORA_WEBKITWEBDRIVER", "WebKitWebDriver"),
                                         env=env)
            self.service.start()
            if slow_motion.wanted():  # before the session: the browser it starts stays inside
                slow_motion.confinement().join(self.service.process.pid)
            self.driver = webdriver.Remote(command_executor=self.service.service_url,
                                           options=options)
            self.driver._is_remote = False  # as selenium's own WebKitGTK driver: files are local
        except Exception:
            self._stop()
            raise
        self.label = "WebKitGTK " + self.driver.capabilities.get("browserVersion", "?")
        self.driver.set_script_timeout(ANSWER_TIMEOUT)
        self.driver.set_window_size(800, 700)
        self.goto(url)

    def goto(self, url):
        self.driver.get(url)
        # WebKitWebDriver keeps no console log: the page's own errors are gathered from here on.
        self.script("window.plivoraErrors = [];"
                    "addEventListener('error', e => plivoraErrors.push(String(e.message)));"
                    "addEventListener('unhandledrejection',"
                    " e => plivoraErrors.push(String(e.reason)));"
                    "const error = console.error.bind(console);"
                    "console.error = (...a) => { plivoraErrors.push(a.join(' ')); error(...a); };")

    def errors(self):
        return self.script("return (window.plivoraErrors || []).splice(0)")

    def _canvas_png(self):
        # WebKitWebDriver's picture of the canvas element alone comes out black above a band
        # when the canvas sits near the top of the view (seen at 22 CSS pixels down): the
        # canvas is cut from a picture of the whole view instead, brought into it first.
        box = self.script("const c = document.getElementById('canvas');"
                          "c.scrollIntoView({block: 'nearest', inline: 'nearest'});"
                          "const r = c.getBoundingClientRect();"
                          "return [r.left, r.top, r.width, r.height];")
        left, top, width, height = (round(v) for v in box)
        cut = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+{left}+{top}",
                              "+repage", "png:-"], input=self.driver.get_screenshot_as_png(),
                             capture_output=True, timeout=ANSWER_TIMEOUT)
        if cut.returncode != 0:
            raise Failure("convert could not cut the canvas from the view")
        return cut.stdout

    def _pointer(self, kind, x, y, button=None):
        left, top = self.canvas_origin()
        actions = ActionBuilder(self.driver, duration=0)
        pointer = actions.pointer_action
        if kind == "move":
            pointer.move_to_location(round(left + x), round(top + y))
        elif kind == "down":
            pointer.pointer_down(BUTTONS[button][2])
        else:
            pointer.pointer_up(BUTTONS[button][2])
        actions.perform()

    def _stop(self):
        try:
            if self.service is not None:
                self.service.stop()
            stop(self.xvfb)
        finally:
            if self.settings:
                shutil.rmtree(self.settings, ignore_errors=True)

    def close(self):
        try:
            self.driver.quit()
        finally:
            self._stop()


class Firefox(Browser):
    """Firefox over WebDriver BiDi: firefox_bridge.mjs holds the puppeteer-core session and
    answers one JSON request a line."""
    TIMEOUT = ANSWER_TIMEOUT

    def __init__(self, url, scale=1, webgl=True, touch=False, reduced_motion=False):
        super().__init__()
        if not os.path.isdir(os.path.join(web, "node_modules", "puppeteer-core")):
            raise Failure("puppeteer-core is not installed: run PUPPETEER_SKIP_DOWNLOAD=1 npm ci "
                          "in tests/web (scripts/test.sh does)")
        self.profile = tempfile.mkdtemp(prefix="plivora-firefox-")
        prefs = {"webgl.force-enabled": True} if webgl else {"webgl.disabled": True}
        if reduced_motion:
            prefs["ui.prefersReducedMotion"] = 1
        options = {"executable": os.environ.get("PLIVORA_FIREFOX", "/usr/bin/firefox-esr"),
                   "profile": self.profile, "prefs": prefs, "width": 800, "height": 700}
        command = ["node", os.path.join(web, "firefox_bridge.mjs"), json.dumps(options)]
        if slow_motion.wanted():
            command = slow_motion.confinement().command(command)
        self.bridge = subprocess.Popen(
            command,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""
        try:
            self.label = self._ask("version")
            self.goto(url)
        except Exception:
            self.close()
            raise

    def _ask(self, op, **fields):
        self.bridge.stdin.write((json.dumps({"op": op, **fields}) + "\n").encode())
        self.bridge.stdin.flush()
        deadline = time.monotonic() + self.TIMEOUT
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            ready = select.select([self.bridge.stdout], [], [], max(0, left))[0]
            chunk = os.read(self.bridge.stdout.fileno(), 1 << 20) if ready else b""
            if not chunk:
                why = "timed out" if not ready else "ended: " + self.bridge.stderr.read(
                    4096).decode(errors="replace")
                raise Failure(f"Firefox's bridge {why} (asked {op})")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        answer = json.loads(line)
        if not answer["ok"]:
            raise Failure(f"Firefox: {op} failed: {answer['error']}")
        return answer["value"]

    def goto(self, url):
        self._ask("goto", url=url)

    def script(self, source, *args):
        return self._ask("eval", source=source, args=list(args))

    def frame_script(self, selector, source, *args):
        return self._ask("frameEval", selector=selector if isinstance(selector, str)
                         else list(selector), source=source, args=list(args))

    def errors(self):
        return self._ask("errors")

    def choose_file(self, element_id, path):
        self._ask("upload", selector="#" + element_id, path=path)

    def _canvas_png(self):
        return base64.b64decode(self._ask("screenshot", selector="#canvas"))

    def _pointer(self, kind, x, y, button=None):
        left, top = self.canvas_origin()
        self._ask("mouse", kind=kind, x=left + x, y=top + y,
                  button=BUTTONS[button][0] if button else None)

    def close(self):
        try:
            if self.bridge.poll() is None:
                try:
                    self.bridge.stdin.write(b'{"op": "close"}\n')
                    self.bridge.stdin.close()
                    self.bridge.wait(timeout=30)
                except (OSError, subprocess.TimeoutExpired):
                    pass
            stop(self.bridge)
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
