"""Plivora's site served on the loopback address and opened in a real headless Chromium, with
the mouse as a user moves it; the same interface as the X session of the window tests
(screenshot, hold, move, release, alive), so that their checks serve both.

Chromium is the one on PATH or in $PLIVORA_CHROMIUM, chromedriver the one on PATH or in
$PLIVORA_CHROMEDRIVER. Anything that cannot be started raises, so a test fails, never skips.
"""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from xsession import Failure, parse_ppm, wait_for  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402


class Site:
    """A static server for `directory` on 127.0.0.1, on a port of the system's choosing."""

    def __init__(self, directory):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=directory)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


def find(setting, name):
    path = os.environ.get(setting) or shutil.which(name)
    if not path:
        raise Failure(f"{name} not found on PATH (or set {setting})")
    return path


BUTTONS = {1: ("left", 1), 2: ("middle", 4), 3: ("right", 2)}  # X numbering, as xdotool's


class BrowserSession:
    def __init__(self, url, scale=1, extra_flags=(), touch=False):
        self.profile = tempfile.mkdtemp(prefix="plivora-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = find("PLIVORA_CHROMIUM", "chromium")
        flags = ["--headless=new", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--enable-unsafe-swiftshader", "--window-size=800,700",
                 f"--force-device-scale-factor={scale}", f"--user-data-dir={self.profile}",
                 *extra_flags]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to start as root without it
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(find("PLIVORA_CHROMEDRIVER", "chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(30)
        if touch:  # a phone's screen: touch events, and 'ontouchstart' where pages look for it
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                        {"enabled": True, "maxTouchPoints": 1})
        self.driver.get(url)
        self.held = 0
        self.at = (0, 0)

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def wait_for_frames(self, count, timeout=60):
        return wait_for(f"{count} frames drawn", lambda: (self.script(
            "return window.plivoraFrames || 0") or 0) >= count, timeout)

    def console(self):
        return self.driver.get_log("browser")

    def screenshot(self, png=None, screen_pixels=False):
        """The canvas as a 500 x 500 picture in CSS pixels, whatever the screen's density, or
        with `screen_pixels` as the screen shows it."""
        blob = self.driver.find_element("id", "canvas").screenshot_as_png
        if png:
            with open(png, "wb") as out:
                out.write(blob)
        resize = [] if screen_pixels else ["-resize", "500x500!"]
        ppm = subprocess.run(["convert", "png:-", *resize, "ppm:-"], input=blob,
                             capture_output=True, timeout=20)
        if ppm.returncode != 0:
            raise Failure("convert could not read the screenshot")
        return parse_ppm(ppm.stdout)

    def alive(self):
        return self.script("return document.readyState") == "complete"

    def _mouse(self, kind, x, y, button="none"):
        left, top = self.script(
            "const r = document.getElementById('canvas').getBoundingClientRect();"
            "return [r.left, r.top];")
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": left + x, "y": top + y, "button": button,
            "buttons": self.held, "clickCount": 1 if kind != "mouseMoved" else 0})
        self.at = (x, y)

    def move(self, x, y):
        self._mouse("mouseMoved", x, y)

    def hold(self, button, x, y):
        """As the X session's: pressed at canvas pixel (x, y), dragged a pixel and back."""
        name, mask = BUTTONS[button]
        self.move(x, y)
        self.held |= mask
        self._mouse("mousePressed", x, y, name)
        self.move(x + 1, y)
        self.move(x, y)

    def touch(self, x, y):
        """A finger put down 30 pixels left of canvas pixel (x, y) and slid there: a touch moves
        nothing until it has gone further than a tap's slop."""
        left, top = self.script(
            "const r = document.getElementById('canvas').getBoundingClientRect();"
            "return [r.left, r.top];")
        for kind, at in (("touchStart", x - 30), ("touchMove", x)):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": left + at, "y": top + y, "id": 1}]})

    def lift(self):
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchEnd", "touchPoints": []})

    def release(self, button):
        name, mask = BUTTONS[button]
        self.held &= ~mask
        self._mouse("mouseReleased", *self.at, name)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
