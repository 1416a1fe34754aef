#!/usr/bin/env python3
"""The companions' command lines: --help prints the usage and exits 0, and when it cannot be
written says so and exits 1; every bad command line is refused at once, before any window
opens, with one line and exit status 2, and a GIF that would replace its own session is such a
line. plivora-replay reads its options as GNU tools do: before, after and among its operands,
-- ending them, --gif=OUT as --gif OUT; its GIF's refusals (a span past the script or past
60 s of frames, an existing OUT.gif, an option without --gif) are in the same table. Run
without a display, so that a program that got as far as opening a window would fail
differently; the command lines that make a GIF are window/replay_gif_test.py's.

Then the trace tool's and the benchmark's command lines as GNU tools have them: the trace
tool's --instruction-set=LEVEL beside --instruction-set LEVEL, -- and - for standard input;
the benchmark's own -h, --help and --version, Google Benchmark's options passed through, and
exit status 2 for a bad one.

usage: command_lines.py BUILD_DIRECTORY [PLIVORA_BENCH]"""
import os
import re
import subprocess
import sys
import tempfile

failures = 0


def expect(condition, message):
    global failures
    print(("ok: " if condition else "FAILED: ") + message)
    failures += 0 if condition else 1


def made(folder, name, text):
    """A file of `folder` that holds `text`, a str or bytes."""
    path = os.path.join(folder, name)
    with open(path, "wb" if isinstance(text, bytes) else "w") as f:
        f.write(text)
    return path


def main():
    build = os.path.abspath(sys.argv[1])  # the cases run in the scratch folder
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    with tempfile.TemporaryDirectory() as scratch:
        script = made(scratch, "good.trace", "step 1\n")
        bad_script = made(scratch, "bad.trace", "step 1\nfly 3\n")
        unwritable = os.path.join(scratch, "no-such-folder", "out.trace")
        fresh = os.path.join(scratch, "taken.trace")  # a take-over's recording, never made
        existing = made(scratch, "old.trace", "step 5\ndigest\n")
        huge = os.path.join(scratch, "huge.trace")  # sparse: 257 MiB on no disk at all
        with open(huge, "wb") as f:
            f.write(b"# a comment\n" * 400)  # no NUL where binary data would show
            f.seek(257 << 20)
            f.write(b"\n")
        binary = made(scratch, "binary.trace", b"step 1\n\x7fELF\x00\x01")
        # Names whose bytes would act on a terminal or reorder the line: shown as \xNN.
        odd = made(scratch, "a\x1b]0;owned\x07\n\u202e.trace", "step 1\n")
        odd_shown = os.path.join(scratch, "a\\x1b]0;owned\\x07\\x0a\\xe2\\x80\\xae.trace")
        # The session by other names: --gif to any of them would replace it.
        linked, hard = os.path.join(scratch, "linked.gif"), os.path.join(scratch, "hard.gif")
        os.symlink(script, linked)
        os.link(script, hard)
        itself = f" is the session {script} itself; write the GIF to another file"
        empty = made(scratch, "empty.trace", "digest\n")
        long = made(scratch, "long.trace", "step 3001\n")
        gif, old_gif = os.path.join(scratch, "out.gif"), made(scratch, "old.gif", "keep me")
        cases = [  # program, arguments, what the message must say
            ("record", [odd], f"{odd_shown} exists; pass --force to replace it"),
            ("replay", [odd + "x"], f"cannot read {odd_shown}x: No such file or directory"),
            ("replay", [script, "-x\x1b[2J"], "unknown option -x\\x1b[2J"),
            ("record", [], "missing FILE"),
            ("replay", [], "missing FILE"),
            ("record", ["--bogus"], "unknown option --bogus"),
            ("replay", ["-x", script], "unknown option -x"),
            ("record", [os.path.join(scratch, "a.trace"), "extra"], "unexpected argument extra"),
            ("replay", [script, script], "unexpected argument"),
            ("replay", [script, "-display"], "-display needs a value"),
            ("record", ["--help", "more"], "--help takes no arguments"),
            ("record", [unwritable], "cannot write"),
            ("record", [scratch], "cannot write"),
            ("replay", [os.path.join(scratch, "missing.trace")], "cannot read"),
            ("replay", [bad_script], f"plivora-replay: {bad_script}:2: unknown command \"fly 3\""),
            ("replay", [binary], f"{binary} is not a trace script (binary data at byte 11)"),
            ("record", [existing], f"{existing} exists; pass --force to replace it"),
            ("record", ["--force", scratch], "cannot write"),
            ("replay", ["--force", script], "--force goes with --gif OUT.gif"),
            ("replay", [script, "--steps", "1-1"], "--steps goes with --gif OUT.gif"),
            ("record", ["-h", "x"], "-h takes no arguments"),
            ("replay", ["/dev/zero"], "/dev/zero is not a trace script (binary data at byte 0)"),
            ("replay", [huge], f"{huge} is larger than 256 MiB"),
            ("replay", ["--gif", script, "--force", script], script + itself),
            ("replay", ["--gif", "./good.trace", "--force", script], "./good.trace" + itself),
            ("replay", ["--gif", linked, "--steps", "1-1", "--force", script], linked + itself),
            ("replay", ["--gif", hard, "--force", script], hard + itself),
            ("replay", ["--gif", script, script], script + itself),
            # Taking a session over: refused before any window opens, the session untouched.
            ("record", ["--from", script, "--at", "2", fresh], f"--at 2 is past the end of "
             f"{script} (1 step)"),
            ("record", ["--from", existing, "--at", "6", fresh], "(5 steps)"),
            ("record", ["--from", script, "--at", "1x", fresh], '--at takes a step, a whole '
             'number, not "1x"'),
            ("record", ["--from", script, "--at", "-1", fresh], 'not "-1"'),
            ("record", ["--from", script, "--at", "", fresh], 'not ""'),
            ("record", ["--from", script, "--at", "18446744073709551616", fresh], "a whole number"),
            ("record", ["--from", bad_script, fresh],
             f"plivora-record: {bad_script}:2: unknown command \"fly 3\""),
            ("record", ["--from", binary, fresh], f"{binary} is not a trace script (binary data "
             "at byte 11)"),
            ("record", ["--from", huge, fresh], f"{huge} is larger than 256 MiB"),
            ("record", ["--from", os.path.join(scratch, "missing.trace"), fresh], "cannot read"),
            ("record", ["--from", scratch, fresh], f"cannot read {scratch}: Is a directory"),
            ("record", ["--from", empty, "--at", "1", fresh], f"--at 1 is past the end of "
             f"{empty} (0 steps)"),
            ("record", ["--from"], "missing SESSION after --from"),
            ("record", ["--from", script, "--at"], "missing STEP after --at"),
            ("record", ["--from", script, "--at", "1"], "missing FILE"),
            ("record", ["--from", script, existing], f"{existing} exists; pass --force"),
            ("replay", [script, "--force", "--gif", script], script + itself),
            ("replay", [f"--gif={script}", script], script + itself),
            ("replay", ["--gif"], "--gif needs a file to write"),
            ("replay", ["--gif=", script], "--gif needs a file to write"),
            ("replay", [script, "--gif"], "--gif needs a file to write"),
            ("replay", ["--gif", gif, "--steps", "2-1", script],
             "--steps takes A-B, the first and last step, from 1, A no more than B"),
            ("replay", ["--gif", gif, "--steps=0-1", script], "--steps takes A-B"),
            ("replay", ["--gif", gif, script, "--steps"], "--steps takes A-B"),
            ("replay", ["--gif", gif, "--steps", "1-2", script],
             f"{script} has 1 steps; --steps 1-2 goes past them"),
            ("replay", ["--gif", gif, empty], f"{empty} has no steps to make a GIF of"),
            ("replay", [long, "--steps=1-3001", f"--gif={gif}"],
             "a GIF holds at most 60 s, 3000 steps; steps 1 to 3001 are 3001: choose a shorter "
             "span with --steps A-B"),
            ("replay", ["--gif", old_gif, script], f"{old_gif} exists; pass --force to replace it"),
            ("replay", [script, "--gif", old_gif], f"{old_gif} exists; pass --force to replace it"),
            # -- ends the options: what follows is FILE, whatever it looks like.
            ("replay", ["--gif", gif, "--", "--force"],
             "cannot read --force: No such file or directory"),
            ("replay", ["--", script, "--gif", gif], "unexpected argument --gif"),
            ("replay", ["--gif", gif, script, "--", script], "unexpected argument"),
            ("replay", ["--gif", gif, "--gifs", script], "unknown option --gifs"),
            ("replay", [script, "--gif", gif, "-geometry"], "-geometry needs a value"),
            ("replay", ["--steps", "1-1", script, "--help"], "--help takes no arguments"),
        ]
        for program, args, says in cases:  # in the scratch folder, where ./good.trace is
            run = subprocess.run([os.path.join(build, "plivora-" + program), *args], env=env,
                                 cwd=scratch, capture_output=True, timeout=30)
            err = run.stderr.decode(errors="replace")
            expect(run.returncode == 2 and err.count("\n") == 1 and says in err
                   and run.stdout == b"",
                   f"plivora-{program} {' '.join(args)!r}: exit {run.returncode}, {err.strip()!r}")
        expect(not os.path.exists(unwritable), "a refused recording leaves no file")
        expect(not os.path.exists(fresh), "a refused take-over leaves no file")
        with open(script) as f:
            expect(f.read() == "step 1\n", "a GIF refused as its own session leaves the session")
        with open(existing) as f:
            expect(f.read() == "step 5\ndigest\n", "a refused recording leaves the file it found")
        with open(old_gif) as f:
            expect(f.read() == "keep me" and not os.path.exists(gif),
                   "a refused GIF leaves the file it found, and makes none")
        # With --force but no display, the window cannot open: the file is created only once
        # it has, so the old one is still whole.
        run = subprocess.run([os.path.join(build, "plivora-record"), "--force", existing], env=env,
                             capture_output=True, timeout=30)
        with open(existing) as f:
            expect(run.returncode != 0 and f.read() == "step 5\ndigest\n",
                   f"--force without a display leaves the old file whole (exit {run.returncode})")
        for program in ("record", "replay"):
            for option in ("--help", "-h"):
                run = subprocess.run([os.path.join(build, "plivora-" + program), option], env=env,
                                     capture_output=True, timeout=30)
                out = run.stdout.decode()
                expect(run.returncode == 0 and out.startswith(f"usage: plivora-{program} ")
                       and "Keys:" in out and "right" in out and "Title:" in out,
                       f"plivora-{program} {option}: exit {run.returncode}, usage, keys, titles")
        for program in ("record", "replay", "trace"):
            run = subprocess.run([os.path.join(build, "plivora-" + program), "--version"], env=env,
                                 capture_output=True, timeout=30)
            out = run.stdout.decode()
            expect(run.returncode == 0 and re.fullmatch(rf"plivora-{program} \d+\.\d+\.\d+\n", out),
                   f"plivora-{program} --version: {out!r}")
        for program in ("record", "replay", "trace"):
            for option in ("--help", "-h", "--version"):
                check_unwritten(os.path.join(build, "plivora-" + program), option, env)
        check_trace(build, env, scratch)
    if len(sys.argv) > 2:
        check_bench(sys.argv[2], env)
    print(f"{failures} failed")
    sys.exit(1 if failures else 0)


def check_trace(build, env, scratch):
    tool = os.path.join(build, "plivora-trace")
    script = made(scratch, "steps.trace", "step 20\ndigest\n")
    dashed = made(scratch, "-", "step 20\ndigest\n")  # a file named -, reached through -- or ./-
    stdin_script = "step 20\ndigest\n"
    expected = subprocess.run([tool, script], capture_output=True, timeout=30).stdout
    expect(re.fullmatch(rb"digest 0x[0-9a-f]{16}\n", expected) is not None,
           f"plivora-trace SCRIPT prints a digest: {expected!r}")
    usage = "usage: plivora-trace [--instruction-set "
    cases = [  # arguments, working directory, standard input, status, output or message
        (["--instruction-set=portable", script], None, "", 0, expected),
        (["--instruction-set", "portable", script], None, "", 0, expected),
        ([script, "--instruction-set=portable"], None, "", 0, expected),
        (["--instruction-set=auto", "-"], None, stdin_script, 0, expected),
        (["-"], None, stdin_script, 0, expected),
        (["--instruction-set=portable", "--", "-"], None, stdin_script, 0, expected),
        (["--", script], None, "", 0, expected),
        (["--", "-"], scratch, "", 0, b""),  # - is standard input even after --
        (["./-"], scratch, "", 0, expected),
        (["--instruction-set=portable", "--instruction-set=auto", script], None, "", 0, expected),
        (["--instruction-set="], None, "", 2, "plivora-trace: --instruction-set needs a level"),
        (["--instruction-set=fastest", script], None, "", 2,
         "plivora-trace: no instruction-set level fastest"),
        (["--instruction-setportable", script], None, "", 2,
         "plivora-trace: unknown option --instruction-setportable"),
        (["--", "--instruction-set=portable"], None, "", 2,
         "plivora-trace: cannot read --instruction-set=portable: No such file or directory"),
        (["--", script, "--version"], None, "", 2, "plivora-trace: one script at most"),
        ([script, "--help"], None, "", 2, "plivora-trace: --help takes no arguments"),
        (["-", script], None, "", 2, "plivora-trace: one script at most"),
        (["-x", script], None, "", 2, "plivora-trace: unknown option -x"),
    ]
    for args, cwd, given, status, result in cases:
        run = subprocess.run([tool, *args], env=env, cwd=cwd, input=given.encode(),
                             capture_output=True, timeout=30)
        err = run.stderr.decode(errors="replace")
        if status == 0:
            ok = run.returncode == 0 and run.stdout == result and err == ""
        else:
            first = err.split("\n")[0]
            ok = (run.returncode == status and first == result and run.stdout == b""
                  and (err.count("\n") == 1 or err.split("\n")[1].startswith(usage)))
        shown = run.stdout.decode(errors="replace").strip() if status == 0 else err.split("\n")[0]
        expect(ok, f"plivora-trace {' '.join(args)!r}: exit {run.returncode}, {shown!r}")


def check_unwritten(program, option, env):
    """`program option` with its standard output on a full disk: said in one line, exit 1."""
    with open("/dev/full", "wb") as full:
        run = subprocess.run([program, option], env=env, stdout=full, stderr=subprocess.PIPE,
                             timeout=120)
    name, err = os.path.basename(program), run.stderr.decode(errors="replace")
    expect(run.returncode == 1 and err == f"{name}: cannot write the output\n",
           f"{name} {option} to a full disk: exit {run.returncode}, {err!r}")


def check_bench(bench, env):
    help_run = subprocess.run([bench, "--help"], env=env, capture_output=True, timeout=30)
    text = help_run.stdout.decode()
    expect(help_run.returncode == 0 and text.startswith("usage: plivora-bench ")
           and "--benchmark_filter=" in text and "avx2" in text and "Settled" in text
           and "Google Benchmark" in text,
           "plivora-bench --help: what it measures, the levels, how to pick with the filter")
    cases = [  # arguments, status, what standard output or error starts with
        (["-h"], 0, "usage: plivora-bench ", text),
        (["--version"], 0, "plivora-bench ", None),
        (["--benchmark_list_tests", "--benchmark_filter=PlainStepInitial"], 0,
         "BM_PlainStepInitial\n", None),
        (["--bogus"], 2, "", None),
        (["extra"], 2, "", None),
        (["--help", "--benchmark_filter=x"], 2, "plivora-bench: --help takes no arguments", None),
        (["--benchmark_filter=x", "--version"], 2, "plivora-bench: --version takes no arguments",
         None),
    ]
    for args, status, starts, whole in cases:
        run = subprocess.run([bench, *args], env=env, capture_output=True, timeout=120)
        out, err = run.stdout.decode(), run.stderr.decode()
        said = out if status == 0 else err
        ok = run.returncode == status and said.startswith(starts)
        if whole is not None:
            ok = ok and out == whole
        if status == 0 and args == ["--version"]:
            ok = ok and re.fullmatch(r"plivora-bench \d+\.\d+\.\d+\n", out) is not None
        if status == 0 and args[0] == "--benchmark_list_tests":
            ok = ok and out == starts  # the filter reached Google Benchmark
        if status == 2:
            ok = ok and out == "" and "usage: plivora-bench " in err
        expect(ok, f"plivora-bench {' '.join(args)!r}: exit {run.returncode}, "
                   f"{(said.splitlines() or [''])[0]!r}")
    for option in ("--help", "-h", "--version"):
        check_unwritten(bench, option, env)


if __name__ == "__main__":
    main()
