#!/usr/bin/env python3
"""plivora-replay --gif in a real X server: the GIF's last frame is the window's own picture at
that step, and its comment plivora-trace's digest there; its frames, size and delays are the
page's kind; its command lines, in any order, make the span they ask for (the page's own, the
first 3000 steps said in words, when none is asked), --force replaces a GIF; it cannot be
written to a full disk or a missing folder (exit 1, one line). A write that fails later, under a limit on
the file's size anywhere up to its last byte, or printed lines that cannot be written, is said
in one line, exit 1, and leaves no GIF, as does q or Esc while it is made. Decoded with Pillow.

The step compared is wherever the replay happened to be when space paused it (once past step
200), then three steps on with '.': nothing depends on how many steps fit in a time.

usage: replay_gif_test.py BUILD_DIRECTORY"""
import io
import os
import re
import resource
import subprocess
import sys
import tempfile

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.gif_file import (CROP, DATA_AT, DELAY_MS, OUTLINE_PIXELS,  # noqa: E402
                          check_differences, differing, first_steps, gif_blocks, gif_comment,
                          particle_pixels, script_digest)
from kit.xsession import Checks, Session, run_checks, wait_for  # noqa: E402

check = Checks()
FIRST = os.path.join(here, "..", "..", "docs", "sessions", "first.trace")
FRAMES = 100  # the GIF's span ends at the paused step and holds at most this many


def gif_of(session, build, args, file_limit=None, stdout=subprocess.PIPE, cwd=None):
    """plivora-replay ARGS; with `file_limit`, no file it writes may grow past that many
    bytes (a write past it fails, and SIGXFSZ is sent as the kernel sends it)."""
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE,
                           (file_limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    return subprocess.run([os.path.join(build, "plivora-replay"), *args], cwd=cwd,
                          env=session.env, stdout=stdout, stderr=subprocess.PIPE, timeout=600,
                          preexec_fn=limited if file_limit is not None else None)


def paused_window(build):
    """The replay of the shipped session paused, three steps on with '.': (step, picture)."""
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        session.start([FIRST], title="Plivora (replay)", title_prefix=True)
        # A step well into the session, so that the liquid has moved from the block.
        wait_for("step 200", lambda: (lambda m: m and int(m.group(1)) >= 200)(re.fullmatch(
            r"Plivora \(replay\) step (\d+) of \d+", session.title())), 600)
        session.key("space")
        at = wait_for("the paused title", lambda: re.fullmatch(
            r"Plivora \(replay, paused\) step (\d+) of \d+", session.title()), 60)
        step = int(at.group(1)) + 3
        for _ in range(3):
            session.key("period")
        wait_for(f"step {step}", lambda: session.title().startswith(
            f"Plivora (replay, paused) step {step} of"), 60)
        shot = session.screenshot()
        picture = Image.frombytes("RGB", (shot.width, shot.height), bytes(shot.data))
        return step, picture.crop((0, shot.height - CROP[1], shot.width, shot.height))
    finally:
        session.close()


def check_last_frame(build, scratch):
    step, window = paused_window(build)
    first = max(1, step - FRAMES + 1)
    script = os.path.join(scratch, "paused.trace")
    with open(script, "w") as out:
        out.write(first_steps(FIRST, step))
    expected = script_digest(build, first_steps(FIRST, step))
    out = os.path.join(scratch, "out.gif")
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        made = gif_of(session, build, ["--gif", out, "--steps", f"{first}-{step}", script])
    finally:
        session.close()
    check(made.returncode == 0 and os.path.exists(out),
          f"--gif writes the GIF: exit {made.returncode}, {made.stderr.decode()!r}")
    if made.returncode != 0:
        return
    blob = open(out, "rb").read()
    gif = Image.open(io.BytesIO(blob))
    delays = set()
    for k in range(gif.n_frames):
        gif.seek(k)
        delays.add(gif.info.get("duration"))
    check(gif.n_frames == step - first + 1 and gif.size == CROP and delays == {DELAY_MS},
          f"steps {first} to {step}: {gif.n_frames} frames of {gif.size}, delays {delays}")
    check_differences(check, "--gif", blob, CROP)
    last = gif.convert("RGB")
    ours, theirs, off = particle_pixels(last), particle_pixels(window), differing(last, window)
    print(f"step {step}: particle pixels {ours} in the GIF, {theirs} in the window; "
          f"{off} pixels differ; {len(blob)} bytes for {gif.n_frames} frames")
    check(abs(ours - theirs) <= OUTLINE_PIXELS and off <= OUTLINE_PIXELS,
          f"the last frame is the window's picture at step {step}: {off} pixels differ")
    comment = gif_comment(blob)
    check(expected in comment.split("\n"),
          f"the comment {comment!r} holds plivora-trace's {expected!r}")


def made_gif(path):
    """(frames, the comment's first line) of the GIF at `path`, or None when there is none."""
    if not os.path.exists(path):
        return None
    blob = open(path, "rb").read()
    return Image.open(io.BytesIO(blob)).n_frames, gif_comment(blob).split("\n")[0]


def check_command_lines(build, scratch):
    """The command lines that make a GIF, in any order as GNU tools take them, each with the
    span it makes and what it says; and the failures that need the window open. The refusals
    before any window are command_lines.py's."""
    script = os.path.join(scratch, "short.trace")
    with open(script, "w") as out:
        out.write("step 5\n")
    dashed = os.path.join(scratch, "-short.trace")  # reached only after --
    with open(dashed, "w") as out:
        out.write("step 4\n")
    long = os.path.join(scratch, "long.trace")
    with open(long, "w") as out:
        out.write("step 3001\ndigest\n")
    existing = os.path.join(scratch, "existing.gif")
    # The full disk reached through a link of the test's own: a GIF that wrongly removed what
    # failed removes the link, never the device.
    full = os.path.join(scratch, "full.gif")
    os.symlink("/dev/full", full)
    gif = os.path.join(scratch, "out.gif")
    default = (f"plivora-replay: {long} has 3001 steps; the GIF is its first 3000 (60 s), steps "
               "1 to 3000: choose others with --steps A-B\n")
    made = lambda first, last: (last - first + 1,  # noqa: E731
                                f"Plivora, steps {first} to {last} of the session")
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        cases = (  # (the arguments, exit status, standard error, the GIF made, what)
            (["--gif", gif, script], 0, "", made(1, 5), "the whole short script"),
            (["--gif", gif, "--steps", "2-4", script], 0, "", made(2, 4), "a span"),
            ([script, "--gif", gif], 0, "", made(1, 5), "--gif after FILE"),
            ([f"--gif={gif}", "--steps=2-3", script], 0, "", made(2, 3), "--gif=, --steps="),
            (["--steps", "3-5", script, "--gif", gif], 0, "", made(3, 5),
             "--steps before, FILE among"),
            ([script, "-geometry", "500x500+0+0", "--gif", gif], 0, "", made(1, 5),
             "GLUT's option among ours"),
            (["--gif", gif, "--", os.path.basename(dashed)], 0, "", made(1, 4), "a FILE like an option after --"),
            (["--force", "--gif", existing, script], 0, "", made(1, 5),
             "--force before --gif replaces"),
            (["--gif", existing, script, "--force"], 0, "", made(1, 5), "--force last replaces"),
            # The page's span when none is given: the first 3000 steps, said in words.
            (["--gif", gif, long], 0, default, made(1, 3000), "a script past 60 s, by default"),
            (["--gif", gif, "--steps", "3001-3001", long], 0, "", made(3001, 3001),
             "its last step"),
            (["--gif", full, "--force", script], 1,
             f"plivora-replay: cannot write {full}: No space left on device\n", None,
             "a full disk"),
            (["--gif", os.path.join(scratch, "none", "x.gif"), script], 1,
             f"plivora-replay: cannot write {os.path.join(scratch, 'none', 'x.gif')}: No such "
             "file or directory\n", None, "a missing folder"),
        )
        for args, status, said, gif_made, what in cases:
            if os.path.exists(gif):
                os.remove(gif)
            with open(existing, "w") as out:
                out.write("keep me")
            run = gif_of(session, build, args, cwd=scratch)
            err = run.stderr.decode()
            found = made_gif(existing if existing in args else gif)
            check(run.returncode == status and err == said and found == gif_made,
                  f"{what}: exit {run.returncode} ({status}), {err!r}, the GIF {found}")
        check(os.path.islink(full), "a GIF that failed on a device leaves it be")
    finally:
        session.close()
    helped = subprocess.run([os.path.join(build, "plivora-replay"), "--help"],
                            capture_output=True, timeout=20).stdout.decode()
    check("--gif OUT.gif" in helped and "--force replaces it" in helped
          and "first 3000 steps" in helped and "-- ends the options" in helped
          and "OUT.gif could not be written" in helped, "--help tells of --gif and its exits")


def check_failed_writes(build, scratch):
    """A disk that refuses a byte of the GIF, the first frame's or the last's, the comment's or
    the trailer's, or the printed lines' output that refuses them: exit 1 in one line, and no
    GIF left, never a signal's death or a success."""
    script = os.path.join(scratch, "failing.trace")
    with open(script, "w") as out:
        out.write(first_steps(FIRST, 400))
    whole_gif = os.path.join(scratch, "whole.gif")
    out = os.path.join(scratch, "failing.gif")
    span = ["--steps", "251-400"]
    session = Session(os.path.join(build, "plivora-replay"))
    try:
        made = gif_of(session, build, ["--gif", whole_gif, *span, script])
        check(made.returncode == 0, f"the GIF unlimited: exit {made.returncode}, "
                                    f"{made.stderr.decode()!r}")
        blob = open(whole_gif, "rb").read()
        frames = gif_blocks(blob)[1]
        last_frame, comment = DATA_AT[id(blob)][-1], blob.rindex(b"\x21\xfe")
        check(len(frames) == 150 and len(blob) > 200_000,
              f"{len(frames)} frames in {len(blob)} bytes, more than 200 kB")
        cases = (  # (the file's limit in bytes, what fails there)
            (DATA_AT[id(blob)][0] + 10, "the first frame"),
            (200_000, "a 200 kB limit, mid-way"),
            (last_frame + 10, "the last frame"),
            (comment + 1, "the comment"),
            (len(blob) - 1, "the trailer"),
        )
        for limit, what in cases:
            run = gif_of(session, build, ["--gif", out, *span, script], file_limit=limit)
            err = run.stderr.decode()
            check(run.returncode == 1 and err == f"plivora-replay: cannot write {out}: File "
                  "too large\n" and not os.path.exists(out),
                  f"{what}, under a {limit}-byte limit: exit {run.returncode}, {err!r}, "
                  f"{'a partial GIF left' if os.path.exists(out) else 'no GIF left'}")
        # What the script prints goes to standard output, and must get there.
        with open(os.path.join(scratch, "printing.trace"), "w") as printing:
            printing.write("step 3\ndigest\nstep 2\n")
        with open("/dev/full", "wb") as full:
            run = gif_of(session, build, ["--gif", out, printing.name], stdout=full)
        err = run.stderr.decode()
        check(run.returncode == 1 and "cannot write the output" in err and err.count("\n") == 1
              and not os.path.exists(out),
              f"the printed lines to a full disk: exit {run.returncode}, {err!r}, "
              f"{'a GIF left' if os.path.exists(out) else 'no GIF left'}")
    finally:
        session.close()


def check_abandoned(build, scratch):
    """q or Esc while the GIF is made abandons it: exit 1 in one line, and no GIF left. The
    program is stopped while the key is sent, at a step short of the last, so that the key
    arrives before the GIF can end whatever the machine's pace."""
    out = os.path.join(scratch, "abandoned.gif")
    for key in ("q", "Escape"):
        session = Session(os.path.join(build, "plivora-replay"))
        try:
            session.start(["--gif", out, "--steps", "1-3000", FIRST],
                          title="Plivora (replay, GIF) step", title_prefix=True)
            session.pause()
            at = re.fullmatch(r"Plivora \(replay, GIF\) step (\d+) of (\d+)", session.title())
            check(at and int(at.group(1)) < int(at.group(2)),  # read once: the program is stopped
                  f"{key}: the title while stopped, {session.title()!r}")
            session.key(key, quits=True)
            session.resume()
            session.app.wait(timeout=600)
            err = session.app.stderr.read().decode()
            check(session.app.returncode == 1 and err == "plivora-replay: the GIF was abandoned "
                  "before its last frame\n" and not os.path.exists(out),
                  f"{key}: exit {session.app.returncode}, {err!r}, "
                  f"{'a GIF left' if os.path.exists(out) else 'no GIF left'}")
        finally:
            session.close()


def main():
    build = os.path.abspath(sys.argv[1])  # some cases run in the scratch folder
    with tempfile.TemporaryDirectory() as scratch:
        check_last_frame(build, scratch)
        check_command_lines(build, scratch)
        check_failed_writes(build, scratch)
        check_abandoned(build, scratch)


if __name__ == "__main__":
    run_checks(main, check)
