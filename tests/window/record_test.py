#!/usr/bin/env python3
"""A session recorded in the real window replays to the same state: plivora-record under
Xvfb with drags of every button, a pause with a drag during it, a resize, a restart and more
drags, quit with q; the digest it printed must be the one plivora-trace gives for the
recording, and the one plivora-replay prints while playing it, which then goes on running.

Nothing here depends on speed: whatever the machine managed to step is in the recording.

usage: record_test.py BUILD_DIRECTORY"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from xsession import Checks, Failure, Session, run_checks, wait_for  # noqa: E402
from identity import check_identity  # noqa: E402

DIGEST = re.compile(rb"^digest 0x[0-9a-f]{16}$")
check = Checks()


def drag(session, button, points):
    session.hold(button, *points[0])
    for x, y in points[1:]:
        session.move(x, y)
        time.sleep(0.05)
    session.release(button)
    time.sleep(0.2)


def record(build, recording):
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
        session.key("q", quits=True)
        try:
            out, err = session.app.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("plivora-record did not quit on q")
        check(session.app.returncode == 0,
              f"plivora-record quits on q with status 0 ({session.app.returncode}: {err!r})")
        lines = out.splitlines()
        check(len(lines) == 1 and DIGEST.match(lines[0]),
              f"plivora-record prints one digest line: {out!r}")
        return lines[0].decode()
    finally:
        session.close()


def replay(build, recording, expected):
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


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        recording = os.path.join(scratch, "session.trace")
        digest = record(build, recording)
        with open(recording) as text:
            script = text.read()
        for word in ("motion ", "button 0 0", "button 1 0", "button 2 0", "window 700 400",
                     "restart", "step "):
            check(word in script, f"the recording has a line with {word.strip()!r}")
        check(script.startswith("#") and script.endswith("digest\n"),
              "the recording opens with a comment and ends with a digest line")
        traced = subprocess.run([os.path.join(build, "plivora-trace"), recording],
                                capture_output=True, timeout=600)
        check(traced.returncode == 0 and traced.stdout.decode().strip() == digest,
              f"plivora-trace gives the recorded digest {digest}: {traced.stdout!r} "
              f"{traced.stderr!r}")
        replay(build, recording, digest)


if __name__ == "__main__":
    run_checks(main, check)
