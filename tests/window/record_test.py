#!/usr/bin/env python3
"""A session recorded in the real window replays to the same state: plivora-record under
Xvfb with drags of every button, a pause with a drag during it, a resize, a restart and more
drags, quit with q; the digest it printed must be the one plivora-trace gives for the
recording, and the one plivora-replay prints while playing it, which then goes on running.

Nothing here depends on speed: whatever the machine managed to step is in the recording.

usage: record_test.py BUILD_DIRECTORY"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.companions import record, replay  # noqa: E402
from kit.xsession import Checks, run_checks  # noqa: E402

check = Checks()


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        recording = os.path.join(scratch, "session.trace")
        digest = record(check, build, recording)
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
        replay(check, build, recording, digest)


if __name__ == "__main__":
    run_checks(main, check)
