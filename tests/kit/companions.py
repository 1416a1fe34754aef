"""The native companions driven in the X session, for the tests that hold the page to them:
a session recorded with plivora-record, and one replayed in plivora-replay's window."""
import os
import re
import select
import subprocess
import time

from .identity import check_identity
from .xsession import Failure, Session, wait_for

DIGEST = re.compile(rb"^digest 0x[0-9a-f]{16}$")


def drag(session, button, points):
    """A drag in the X session, at a pace its program sees each move of."""
    session.hold(button, *points[0])
    for x, y in points[1:]:
        session.move(x, y)
        time.sleep(0.05)
    session.release(button)
    time.sleep(0.2)


def quit_recorder(session):
    """q in plivora-record's window: what it printed and said once it has quit."""
    session.key("q", quits=True)
    try:
        return session.app.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        raise Failure("plivora-record did not quit on q") from None


def record(check, build, recording):
    """plivora-record under Xvfb with drags of every button, a pause with a drag during it, a
    resize, a restart and more drags, quit with q: the digest it printed."""
    session = Session(os.path.join(build, "plivora-record"))
    try:
        session.start([recording], title="Plivora (recording)", stdout=subprocess.PIPE)
        check_identity(session, check, "plivora-record")
        time.sleep(1)
        drag(session, 1, [(300, 420), (320, 400), (340, 390), (360, 400)])
        drag(session, 3, [(200, 450), (210, 440), (220, 450)])
        drag(session, 2, [(100, 300), (150, 350)])
        session.key("space")  # paused: inputs are still taken, no step runs
        drag(session, 1, [(250, 400), (260, 410), (270, 400)])
        time.sleep(0.3)
        session.key("space")
        time.sleep(0.5)
        session.resize(700, 400)
        drag(session, 1, [(490, 300), (480, 310), (470, 300)])
        session.key("r")
        time.sleep(0.5)
        drag(session, 3, [(350, 350), (360, 360)])
        drag(session, 1, [(200, 330), (220, 320), (240, 330)])
        out, err = quit_recorder(session)
        check(session.app.returncode == 0,
              f"plivora-record quits on q with status 0 ({session.app.returncode}: {err!r})")
        lines = out.splitlines()
        check(len(lines) == 1 and DIGEST.match(lines[0]),
              f"plivora-record prints one digest line: {out!r}")
        return lines[0].decode()
    finally:
        session.close()


def replay(check, build, recording, expected):
    """plivora-replay plays `recording` in its window to `expected`, then goes on running."""
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        session.start([recording], title="Plivora (replay)", stdout=subprocess.PIPE,
                      title_prefix=True)
        check_identity(session, check, "plivora-replay")
        pipe = session.app.stdout
        printed = b""

        def digest_printed():
            nonlocal printed
            if select.select([pipe], [], [], 0.2)[0]:
                chunk = os.read(pipe.fileno(), 4096)
                if not chunk:
                    raise Failure(f"plivora-replay closed its output after {printed!r}")
                printed += chunk
            return b"\n" in printed

        wait_for("plivora-replay to print the digest", digest_printed, timeout=600, interval=0)
        check(printed.decode().strip() == expected,
              f"plivora-replay prints the recorded digest: {printed!r}")
        time.sleep(1)
        check(session.alive(), "plivora-replay goes on running after the script")
    finally:
        session.close()
