"""The native trace tool as the tests' reference: what it prints for a script, and its digest."""
import re
import subprocess
import tempfile

from .xsession import Failure

DIGEST = re.compile(r"^digest 0x[0-9a-f]{16}$")


def traced(tool, script):
    """What plivora-trace prints for `script` (text or bytes); a refusal fails."""
    data = script.encode() if isinstance(script, str) else script
    with tempfile.NamedTemporaryFile("wb", suffix=".trace") as file:
        file.write(data)
        file.flush()
        run = subprocess.run([tool, file.name], capture_output=True, timeout=600)
    if run.returncode != 0:
        raise Failure(f"plivora-trace refused the script: {run.stderr!r}")
    return run.stdout.decode()


def last_line(printed):
    """The last line of what plivora-trace printed, without its end; printing nothing fails."""
    lines = [line for line in printed.split("\n") if line]
    if not lines:
        raise Failure("plivora-trace printed nothing")
    return lines[-1]


def traced_last(tool, script):
    """The last line plivora-trace prints for `script`: its digest, for a script that ends on
    one; a refusal fails."""
    return last_line(traced(tool, script))


def traced_digest(tool, path):
    """The last line plivora-trace prints for the file at `path`, as traced_last."""
    run = subprocess.run([tool, path], capture_output=True, timeout=600)
    if run.returncode != 0:
        raise Failure(f"plivora-trace refused {path}: {run.stderr!r}")
    return last_line(run.stdout.decode())
