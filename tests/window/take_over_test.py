#!/usr/bin/env python3
"""A session taken over in the real window: plivora-record --from SESSION [--at STEP] under
Xvfb, dragged, restarted and dragged again, quit with q. The file it wrote starts with the
comment line that says where it came from and SESSION's own lines up to STEP (a step line
cut where STEP falls inside it, every line when there is no --at), and the whole file
replays to the digest it printed: the recorder started from SESSION's state at STEP.
Then plivora-replay's timeline keys, paused: Home, ] and [ and End land on the steps the
title then says; in a half-hour script, End straight after the load is under way, said in the
title, and [ meanwhile lands a second before the end.

Nothing here depends on speed: whatever the recorder managed to step is in its file.

usage: take_over_test.py BUILD_DIRECTORY"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.companions import DIGEST, drag, quit_recorder  # noqa: E402
from kit.xsession import Checks, Session, run_checks  # noqa: E402

check = Checks()

# Played in a 300 x 500 window, dragged, let go, restarted at step 70: 130 steps, and lines
# after the last step that act (a press the take-over at the end must keep).
SESSION = ("# recorded by plivora-record: plivora-trace or plivora-replay play it back\n"
           "window 300 500\nmotion 100 300\nbutton 0 0\nstep 40\nbutton 0 1\nstep 30\n"
           "restart\nmotion 200 250\nstep 60\nbutton 2 0\ndigest\n")


def cut_at(script, step):
    """The script's lines up to its `step`-th step, by the test's own count."""
    kept, steps = [], 0
    for line in script.splitlines():
        if step is not None and steps == step:
            break
        if line.startswith("step "):
            n = int(line.split()[1])
            if step is not None and steps + n >= step:
                kept.append(f"step {step - steps}")
                steps = step
                break
            steps += n
        kept.append(line)
    return "".join(line + "\n" for line in kept), steps


def traced(build, text, scratch):
    path = os.path.join(scratch, "traced.trace")
    with open(path, "w") as f:
        f.write(text)
    run = subprocess.run([os.path.join(build, "plivora-trace"), path], capture_output=True,
                         timeout=600)
    lines = run.stdout.decode().splitlines()
    return lines[-1] if run.returncode == 0 and lines else f"failed: {run.stderr!r}"


def take_over(build, scratch, at):
    source = os.path.join(scratch, "source.trace")
    with open(source, "w") as f:
        f.write(SESSION)
    out = os.path.join(scratch, f"taken-{at}.trace")
    options = ["--from", source] + ([] if at is None else ["--at", str(at)])
    session = Session(os.path.join(build, "plivora-record"))
    try:
        session.start([*options, out], title="Plivora (recording)", stdout=subprocess.PIPE)
        drag(session, 1, [(250, 250), (270, 260), (290, 250)])
        session.key("r")  # a restart after the take-over, recorded
        drag(session, 3, [(200, 400), (210, 410)])
        printed, err = quit_recorder(session)
    finally:
        session.close()
    lines = printed.splitlines()
    check(session.app.returncode == 0 and len(lines) == 1 and DIGEST.match(lines[0]),
          f"--at {at}: quits with status 0 and one digest line: {printed!r} {err!r}")
    with open(out) as f:
        written = f.read()
    played, steps = cut_at(SESSION, at)
    start = f'# taken over from "{source}" at step {steps}\n' + played
    check(written.startswith(start) and len(written) > len(start),
          f"--at {at}: the file starts with the comment and the session up to step {steps}: "
          f"{written[:len(start) + 40]!r}")
    check("restart" in written[len(start):] and written.endswith("digest\n"),
          f"--at {at}: then what was done, the restart among it, and a digest line")
    digest = traced(build, written, scratch)
    check(lines and digest == lines[0].decode(),
          f"--at {at}: the file replays to the digest printed: {digest} {lines}")


def timeline_keys(build, scratch):
    source = os.path.join(scratch, "keys.trace")
    with open(source, "w") as f:
        f.write(SESSION)
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        session.start([source], title="Plivora (replay)", title_prefix=True)
        session.key("space")
        check.until("the replay paused", session.title,
                    lambda title: re.fullmatch(r"Plivora \((replay|replay, live), paused\).*",
                                               title))
        for key, step in (("Home", 0), ("bracketright", 60), ("bracketright", 120),
                          ("bracketright", 130), ("bracketleft", 70), ("bracketleft", 10),
                          ("bracketleft", 0), ("End", 130), ("bracketleft", 70)):
            session.key(key)
            check.until(f"{key} to step {step}", session.title,
                        lambda title: title == f"Plivora (replay, paused) step {step} of 130")
    finally:
        session.close()


def seek_past_the_snapshots(build, scratch):
    """End straight after the load of a half-hour script, paused: under way (the title says
    so) instead of holding the window for the seconds it takes, replaced by [ from the step it
    goes to, landing there."""
    source = os.path.join(scratch, "long.trace")
    with open(source, "w") as f:
        f.write("button 0 0\nmotion 300 380\nstep 600\nbutton 0 1\nstep 107400\ndigest\n")
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        session.start([source], title="Plivora (replay)", title_prefix=True)
        session.key("space")
        check.until("the long replay paused", session.title,
                    lambda title: title.startswith("Plivora (replay, paused) step "))
        session.key("End")
        check.until("End past the snapshots is under way, and the title says so", session.title,
                    lambda title: title == "Plivora (replay, paused) seeking to step 108000 of "
                                           "108000")
        session.key("bracketleft")
        check.until("[ while it is under way lands a second before the end", session.title,
                    lambda title: title == "Plivora (replay, paused) step 107940 of 108000", 300)
    finally:
        session.close()


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        for at in (57, 0, 130, None):  # inside a step line, the start, the last step, the end
            take_over(build, scratch, at)
        timeline_keys(build, scratch)
        seek_past_the_snapshots(build, scratch)


if __name__ == "__main__":
    run_checks(main, check)
