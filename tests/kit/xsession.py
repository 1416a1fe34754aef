"""A real X server (Xvfb), the real plivora in it, and what a user would see and do: for the
window and browser tests (tests/kit), and for the scripts that make the pictures in docs/.

Every wait has a deadline; anything that cannot be started or found raises, so that a test
using this fails rather than skips.
"""
import os
import subprocess
import sys
import time

PARTICLE = (77, 77, 204)  # glColor3f(0.3, 0.3, 0.8)
OUTLINE = (179, 51, 102)  # glColor3f(0.7, 0.2, 0.4)
WHITE = (255, 255, 255)


class Failure(Exception):
    pass


class Checks:
    """Counts checks as they pass; the first that fails raises.

    check(condition, message)             a value that is already final (a file's bytes, a
                                          digest the page reports as final)
    check.until(message, read, holds)     what a page or a window shows: read() again and
                                          again until holds(value) is true, or the deadline
                                          passes, then fail with the last value seen; returns
                                          the value that held
    tests/kit/read_once.py refuses a plain check of a value read off a page or window once."""

    def __init__(self):
        self.passed = 0

    def __call__(self, condition, message):
        if not condition:
            raise Failure(message)
        self.passed += 1
        print(f"ok: {message}", flush=True)  # one write: checks in threads print whole lines

    def until(self, message, read, holds=bool, timeout=None, interval=0.05):
        """`message` may be a function of the value, to name what was seen."""
        timeout = CHECK_TIMEOUT if timeout is None else timeout
        deadline = time.monotonic() + timeout
        while True:
            value = read()
            if holds(value):
                self(True, message(value) if callable(message) else message)
                return value
            if time.monotonic() > deadline:
                said = message(value) if callable(message) else message
                raise Failure(f"{said} (not within {timeout} s; last seen: {value!r})")
            time.sleep(interval)


# How long one tool (xdotool, xwd, convert) or one request to a browser may take before the
# kit gives up on it: a healthy machine answers in milliseconds, a loaded two-core one in slow
# motion has been seen to take over 20 s for a screenshot's conversion.
ANSWER_TIMEOUT = 300 if os.environ.get("PLIVORA_SLOW_MOTION", "").strip() else 120

# How long check.until waits by default: a slow software renderer on a loaded machine, in slow
# motion, takes seconds for what a healthy one does in a frame.
CHECK_TIMEOUT = 120


def run_checks(main, checks):
    """Runs a test's main, printing the tally; exit status 1 at the first failed check."""
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"{checks.passed} passed, 1 failed")
        sys.exit(1)
    print(f"{checks.passed} passed, 0 failed")


# Long enough for a slow software renderer on a loaded machine; a healthy run waits seconds.
STILL_TIMEOUT = 600


def wait_for(what, condition, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Image:
    """An RGB screenshot; pixel (x, y) counted from the top-left corner."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        k = 3 * (y * self.width + x)
        return tuple(self.data[k:k + 3])

    def count(self, colour, box=None, centre=None, radius=None, tolerance=40):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        if centre is not None:
            cx, cy = centre
            x0, y0 = max(x0, cx - radius), max(y0, cy - radius)
            x1, y1 = min(x1, cx + radius + 1), min(y1, cy + radius + 1)
        total = 0
        for y in range(max(0, y0), min(self.height, y1)):
            row = 3 * y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                if centre is not None and (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
                    continue
                k = row + 3 * x
                if (abs(self.data[k] - colour[0]) <= tolerance
                        and abs(self.data[k + 1] - colour[1]) <= tolerance
                        and abs(self.data[k + 2] - colour[2]) <= tolerance):
                    total += 1
        return total

    def summary(self, colour, box=None, tolerance=40):
        """(count, mean x, mean y) of the pixels of a colour in a box, in one pass."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(self.width, x1), min(self.height, y1)
        lo = [max(0, c - tolerance) for c in colour]
        hi = [min(255, c + tolerance) for c in colour]
        n = sx = sy = 0
        data = self.data
        for y in range(y0, y1):
            row = 3 * y * self.width
            reds = data[row + 3 * x0:row + 3 * x1:3]
            for k, red in enumerate(reds):
                if lo[0] <= red <= hi[0]:
                    at = row + 3 * (x0 + k)
                    if lo[1] <= data[at + 1] <= hi[1] and lo[2] <= data[at + 2] <= hi[2]:
                        n, sx, sy = n + 1, sx + x0 + k, sy + y
        return (n, sx / n, sy / n) if n else (0, None, None)

    def rows_of(self, colour):
        """For each row, how many of its pixels have the colour."""
        return [self.count(colour, box=(0, y, self.width, y + 1)) for y in range(self.height)]

    def mean_row(self, colour):
        rows = self.rows_of(colour)
        total = sum(rows)
        return sum(y * n for y, n in enumerate(rows)) / total if total else None


def parse_ppm(blob):
    # P6 header: magic, width, height, maxval, each separated by white space.
    fields, k = [], 0
    while len(fields) < 4:
        while blob[k:k + 1].isspace():
            k += 1
        if blob[k:k + 1] == b"#":  # a comment runs to the end of its line
            k = blob.index(b"\n", k)
            continue
        start = k
        while not blob[k:k + 1].isspace():
            k += 1
        fields.append(blob[start:k])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise Failure("screenshot is not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, blob[k + 1:k + 1 + 3 * width * height])


def start_xvfb(screen="1024x768x24"):
    """Starts an X server on a display number of its own choosing (-displayfd); returns the
    process and an environment whose DISPLAY is that server's."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        # -noreset: a server resets when its last client leaves, and a client that connects
        # during the reset is refused; a display check is such a client.
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    try:
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise Failure("could not start Xvfb")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        if not number.strip():
            raise Failure("Xvfb did not report its display")
    except Failure:
        stop(xvfb)
        raise
    finally:
        os.close(read_end)
    env = dict(os.environ, DISPLAY=":" + number.decode().strip())
    env.pop("XAUTHORITY", None)
    return xvfb, env


def stop(process):
    """Ends a process of ours, however it is: stopped ones are woken to hear the signal."""
    if process is not None and process.poll() is None:
        process.send_signal(18)
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Session:
    def __init__(self, program, screen="1024x768x24"):
        self.program = program
        self.xvfb = self.app = None
        self.window = None
        # Another X server starting beside this one at the same moment can take its display;
        # the server, not the test, is tried again once.
        for attempt in range(2):
            self.env = self._start_xvfb(screen)
            if self.run("xdotool", "getdisplaygeometry", check=False, timeout=10) != "":
                return
            self.close()
        raise Failure("Xvfb started twice, but its display never answered")

    def _start_xvfb(self, screen):
        self.xvfb, env = start_xvfb(screen)
        return env

    def run(self, *args, check=True, timeout=ANSWER_TIMEOUT):
        result = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode()

    def start(self, args=(), title="Plivora", stdout=subprocess.DEVNULL, title_prefix=False):
        """Starts the program with `args` and waits for its window titled `title` (or with a
        title that starts so)."""
        self.app = subprocess.Popen([self.program, *args], env=self.env, stdout=stdout,
                                    stderr=subprocess.PIPE)
        pattern = "^" + title.replace("(", "\\(").replace(")", "\\)")
        pattern += "" if title_prefix else "$"

        def find():
            if self.app.poll() is not None:
                raise Failure("plivora exited: " + self.app.stderr.read().decode(errors="replace"))
            # Only once it is mapped: a window that exists but is not yet viewable cannot be
            # captured, and a loaded machine maps it a while after creating it.
            out = self.run("xdotool", "search", "--onlyvisible", "--name", pattern, check=False)
            ids = out.split()
            return ids[0] if ids else None

        self.window = wait_for(f"the window titled {title}", find, timeout=60, interval=0.01)
        # With no window manager the window sits at (-1, -1), partly off the screen, where a
        # capture would clip it; place it as a window manager would.
        self.run("xdotool", "windowmove", self.window, "50", "50")
        return self.window

    def alive(self):
        return self.app is not None and self.app.poll() is None

    def pause(self):
        self.app.send_signal(19)  # SIGSTOP: the last frame stays on the screen

    def resume(self):
        self.app.send_signal(18)  # SIGCONT

    def geometry(self):
        out = self.run("xdotool", "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, png=None):
        xwd = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env,
                             capture_output=True, timeout=ANSWER_TIMEOUT)
        if xwd.returncode != 0 or not xwd.stdout:
            raise Failure("xwd could not capture the window: " +
                          xwd.stderr.decode(errors="replace").strip())
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout,
                             capture_output=True, timeout=ANSWER_TIMEOUT)
        if ppm.returncode != 0:
            raise Failure("convert could not read the capture")
        if png:
            subprocess.run(["convert", "xwd:-", png], input=xwd.stdout, check=True, timeout=ANSWER_TIMEOUT)
        return parse_ppm(ppm.stdout)

    def resize(self, width, height):
        self.run("xdotool", "windowsize", self.window, str(width), str(height))
        wait_for(f"the window at {width}x{height}", lambda: self.geometry() == (width, height), 10)

    def hold(self, button, x, y):
        """Presses a mouse button at window pixel (x, y) and drags it there by a pixel and back,
        so that the program's pointer is at (x, y) with the button held; it stays held."""
        self.run("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        self.run("xdotool", "mousedown", str(button))
        self.run("xdotool", "mousemove", "--window", self.window, str(x + 1), str(y))
        self.run("xdotool", "mousemove", "--window", self.window, str(x), str(y))

    def title(self):
        return self.run("xdotool", "getwindowname", self.window).strip()

    def key(self, name, quits=False):
        """Presses and releases a key; for a key that closes the window, the release has no
        window left to go to, so only the press is sent."""
        self.run("xdotool", "keydown" if quits else "key", "--window", self.window, name)

    def move(self, x, y):
        self.run("xdotool", "mousemove", "--window", self.window, "--", str(x), str(y))

    def release(self, button):
        self.run("xdotool", "mouseup", str(button))

    def close(self):
        stop(self.app)
        stop(self.xvfb)


def wait_until_still(session, what, measure, tolerance, span=3.0, timeout=STILL_TIMEOUT):
    """Screenshots until the values that `measure(image)` returns stop drifting: over the last
    `span` seconds (and at least eight shots, however long they take) the mean of the later
    half of each value differs from that of the earlier half by at most its tolerance. A body that is still forming drifts
    however slowly the machine steps; a settled one only jitters, and that averages out.
    Returns the last image and the mean of each value over that span. A value of None (nothing
    of the kind in the picture) never counts as still."""
    samples = []
    deadline = time.monotonic() + timeout
    while True:
        image = session.screenshot()
        now = time.monotonic()
        values = measure(image)
        # The last `span` seconds, but never fewer than eight shots: where a screenshot itself
        # is slow, the span stretches instead of never holding enough shots.
        samples = samples + [(now, values)]
        recent = [s for s in samples if now - s[0] <= span]
        samples = recent if len(recent) >= 8 else samples[-8:]
        window = [v for _, v in samples]
        if (len(window) >= 8 and now - samples[0][0] >= 0.9 * span
                and all(None not in v for v in window)):
            half = len(window) // 2
            early, late = window[:half], window[half:]
            means = [sum(v[k] for v in window) / len(window) for k in range(len(values))]
            drift = [abs(sum(v[k] for v in late) / len(late) - sum(v[k] for v in early) / len(early))
                     for k in range(len(values))]
            if all(d <= t for d, t in zip(drift, tolerance)):
                return image, means
        if now > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what} to stop changing: "
                          f"last {values}")
        if not session.alive():
            raise Failure(f"plivora died waiting for {what}")
        time.sleep(0.1)
