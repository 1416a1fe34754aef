#!/usr/bin/env python3
"""The companions as a user meets them, in a real X server: a recording survives a full disk,
Ctrl-C, kill, a closed terminal and kill -9; a paused companion leaves the processor idle; the
title says what the window is doing; + makes the replay take several script steps a frame; a
session whose store outgrows the memory, replayed or taken over, ends in one line.

Nothing here depends on how many steps fit in a time: a recorder is interrupted after however
many steps it managed, and the checks are on the file it left.

usage: companions_test.py BUILD_DIRECTORY"""
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.trace import DIGEST  # noqa: E402
from kit.xsession import Checks, Failure, Session, run_checks, wait_for  # noqa: E402

check = Checks()
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime and stime


def idle_share(session, seconds=2.0):
    """The share of one core the program used over `seconds` of wall time."""
    before, start = cpu_seconds(session.app.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(session.app.pid) - before) / (time.monotonic() - start)


def step_lines(path):
    """The recording's step lines so far; none before the recorder has created the file,
    which it does only once its window is open."""
    try:
        with open(path) as text:
            return [line for line in text.read().split("\n") if line.startswith("step ")]
    except FileNotFoundError:
        return []


def traced(build, path):
    return subprocess.run([os.path.join(build, "plivora-trace"), path], capture_output=True,
                          timeout=600)


def wait_for_title(session, pattern, what):
    return wait_for(what, lambda: re.fullmatch(pattern, session.title()), 60)


def recorder(build, path, *options):
    session = Session(os.path.join(build, "plivora-record"))
    session.start([*options, path], title="Plivora (recording)", stdout=subprocess.PIPE)
    return session


def check_interrupted(build, scratch):
    """Each stop signal ends the recording as q does; kill -9 loses at most the last second."""
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        path = os.path.join(scratch, f"{name}.trace")
        session = recorder(build, path)
        try:
            wait_for("a step line written while the liquid runs untouched",
                     lambda: len(step_lines(path)) >= 1, 60)
            session.app.send_signal(getattr(signal, name))
            out, err = session.app.communicate(timeout=60)
            with open(path) as text:
                script = text.read()
            run = traced(build, path)
            check(session.app.returncode == 0 and DIGEST.match(out.decode().strip()) and
                  script.endswith("digest\n") and run.returncode == 0 and
                  run.stdout.decode().strip() == out.decode().strip(),
                  f"{name} finishes the recording as q does: exit {session.app.returncode}, "
                  f"{out!r}, plivora-trace {run.stdout!r}")
        finally:
            session.close()

    path = os.path.join(scratch, "killed.trace")
    session = recorder(build, path)
    try:
        # A step line about once a second with no input at all: each arrives within a few
        # seconds of the last, however slowly the frames come.
        seen, last = 0, time.monotonic()
        gaps = []
        while seen < 4:
            now_seen = len(step_lines(path))
            if now_seen > seen:
                gaps.append(time.monotonic() - last)
                seen, last = now_seen, time.monotonic()
            if time.monotonic() - last > 30:
                raise Failure(f"no step line for 30 s after {seen}")
            time.sleep(0.05)
        session.app.send_signal(signal.SIGKILL)
        session.app.wait(timeout=30)
        with open(path) as text:
            script = text.read()
        run = traced(build, path)
        check(max(gaps[1:]) < 5 and script.endswith("\n") and run.returncode == 0,
              f"kill -9 leaves a valid script, step lines about a second apart: gaps "
              f"{[round(g, 2) for g in gaps]} s, plivora-trace exit {run.returncode}")
    finally:
        session.close()


def check_full_disk(build):
    session = Session(os.path.join(build, "plivora-record"))
    try:
        app = subprocess.run([os.path.join(build, "plivora-record"), "--force", "/dev/full"],
                             env=session.env, capture_output=True, timeout=60)
        err = app.stderr.decode()
        check(app.returncode == 2 and "No space left on device" in err and err.count("\n") == 1,
              f"recording to a full disk is refused at once: exit {app.returncode}, {err!r}")
    finally:
        session.close()


def check_torn_line(build, scratch):
    """A disk that fills in the middle of a line: the file is cut back to its last whole line,
    so it replays as what was recorded up to there, never as a silently different script."""
    disk = os.path.join(scratch, "small-disk")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", disk],
                             capture_output=True)
    if mounted.returncode != 0:
        print("skipped: a small tmpfs cannot be mounted here:", mounted.stderr.decode().strip())
        return
    try:
        path = os.path.join(disk, "session.trace")
        session = recorder(build, path)
        try:
            session.hold(1, 250, 250)
            x = 0
            for _ in range(20000):  # drags until the disk is full and the recorder stops
                if session.app.poll() is not None:
                    break
                x = (x + 7) % 400
                session.run("xdotool", "mousemove", "--window", session.window, str(50 + x),
                            str(200 + x // 3), check=False)
            out, err = session.app.communicate(timeout=60)
        finally:
            session.close()
        with open(path, "rb") as text:
            script = text.read()
        run = traced(build, path)
        check(session.app.returncode == 1 and b"No space left on device" in err and out == b"",
              f"a full disk stops the recording with a message: exit {session.app.returncode}, "
              f"{err!r}")
        check(len(script) > 3000 and script.endswith(b"\n") and run.returncode == 0,
              f"the file ends at its last whole line ({len(script)} bytes, ends "
              f"{script[-20:]!r}) and replays: exit {run.returncode} {run.stderr!r}")
    finally:
        subprocess.run(["umount", disk], capture_output=True)


def check_paused_recorder(build, scratch):
    path = os.path.join(scratch, "paused.trace")
    session = recorder(build, path)
    try:
        check.until(lambda title: f"title {title!r}", session.title,
                    lambda title: title == "Plivora (recording)")
        session.key("space")
        wait_for_title(session, r"Plivora \(recording, paused\)", "the paused title")
        share = idle_share(session)
        check(share < 0.05, f"a paused recorder uses {100 * share:.1f} % of a core (< 5 %)")
        session.key("space")
        wait_for_title(session, r"Plivora \(recording\)", "the title after resuming")
        session.key("q", quits=True)
        session.app.communicate(timeout=60)
        check(traced(build, path).returncode == 0, "the paused recording replays")
    finally:
        session.close()


def check_replay(build, scratch):
    """The title while playing and once live, + for more script steps a frame (the frames
    themselves are counted by the player's unit test), and the ended replay idle when paused."""
    for speed, steps in ((1, 2000), (8, 20000)):
        script = os.path.join(scratch, f"long{steps}.trace")
        with open(script, "w") as out:
            out.write("button 0 0\nmotion 300 380\n" + f"step {steps // 40}\n" * 40 + "digest\n")
        expected = traced(build, script).stdout.decode().strip()
        session = Session(os.path.join(build, "plivora-replay"))
        try:
            session.start([script], title="Plivora (replay)", stdout=subprocess.PIPE,
                          title_prefix=True)
            for _ in range(3 if speed == 8 else 0):
                session.key("plus")
            suffix = ", 8 steps a frame" if speed == 8 else ""
            title = wait_for_title(session, rf"Plivora \(replay\) step (\d+) of {steps}{suffix}",
                                   f"the title at {speed} steps a frame")
            check(int(title.group(1)) <= steps, f"the title while playing: {title.group(0)!r}")
            if speed == 8:
                # Paused, so that nothing ends meanwhile: - halves the speed, . takes one step.
                session.key("space")
                at = wait_for_title(
                    session, rf"Plivora \(replay, paused\) step (\d+) of {steps}, 8 steps a frame",
                    "the paused title at 8 steps a frame")
                session.key("minus")
                wait_for_title(session, rf"Plivora \(replay, paused\) step {at.group(1)} of "
                                        rf"{steps}, 4 steps a frame", "- halving the speed")
                session.key("period")
                title = wait_for_title(
                    session, rf"Plivora \(replay, paused\) step {int(at.group(1)) + 1} of "
                             rf"{steps}, 4 steps a frame", ". taking one step")
                check(title is not None, f"- halves the speed and . takes one step while paused: "
                                         f"{session.title()!r}")
                session.key("space")
            wait_for_title(session, r"Plivora \(replay, live\)", "the live title")
            out = session.app.stdout.readline().decode().strip()
            check(out == expected, f"at {speed} steps a frame the digest is {out!r} ({expected})")
            session.key("space")
            wait_for_title(session, r"Plivora \(replay, live, paused\)", "the paused live title")
            share = idle_share(session)
            check(share < 0.05, f"a paused, ended replay uses {100 * share:.1f} % of a core")
        finally:
            session.close()


def check_out_of_memory(build, scratch):
    """A session whose store outgrows the memory the program may use, here under a resident
    set's limit (which the kernel never enforces itself), ends in one line and exit 1, replayed
    by plivora-replay or taken over by plivora-record --from, and the take-over writes no file:
    never a death by the out-of-memory killer's signal."""
    crowd = os.path.join(scratch, "crowd.trace")  # 1.25 billion pairs, 25 GB of records
    with open(crowd, "w") as out:
        out.write("reset\n" + "add 0 50 0 50\n" * 50000 + "step 1\ndigest\n")
    taken = os.path.join(scratch, "crowd-taken.trace")

    def limited():
        resource.setrlimit(resource.RLIMIT_RSS, (512 << 20, 512 << 20))
    for program, args in (("replay", [crowd]), ("record", ["--from", crowd, taken])):
        session = Session(os.path.join(build, "plivora-" + program))
        try:
            run = subprocess.run([os.path.join(build, "plivora-" + program), *args],
                                 env=session.env, capture_output=True, timeout=600,
                                 preexec_fn=limited)
            err = run.stderr.decode(errors="replace")
            check(run.returncode == 1
                  and err == f"plivora-{program}: out of memory at line 50002\n",
                  f"plivora-{program} {args[0]} under a resident limit of 512 MiB: "
                  f"exit {run.returncode}, {err!r}")
        finally:
            session.close()
    check(not os.path.exists(taken), "a take-over that ran out of memory leaves no recording")


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        check_full_disk(build)
        check_torn_line(build, scratch)
        check_paused_recorder(build, scratch)
        check_interrupted(build, scratch)
        check_replay(build, scratch)
        check_out_of_memory(build, scratch)


if __name__ == "__main__":
    run_checks(main, check)
