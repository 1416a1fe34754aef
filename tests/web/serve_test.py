#!/usr/bin/env python3
"""scripts/serve-web.sh: a port outside 1 to 65535 (or not a number) is refused in one line
with exit status 2, a port in use is one line with exit status 1 and no address announced, and
a free port is announced only once it serves the site there.

usage: serve_test.py SOURCE_DIRECTORY"""
import os
import socket
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()


def main():
    serve = os.path.join(sys.argv[1], "scripts", "serve-web.sh")
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        busy = taken.getsockname()[1]
        cases = [  # port, exit status, what its one line says
            ("0", 2, "--port must be from 1 to 65535"),
            ("65536", 2, "--port must be from 1 to 65535"),
            ("99999", 2, "--port must be from 1 to 65535"),
            ("99999999999999999999999", 2, "--port must be from 1 to 65535"),
            ("-1", 2, "--port needs a number"),
            ("8o", 2, "--port needs a number"),
            (str(busy), 1, f"cannot serve on 127.0.0.1:{busy}: Address already in use"),
        ]
        for port, status, says in cases:
            run = subprocess.run([serve, "--port", port], capture_output=True, timeout=600)
            err = run.stderr.decode()
            check(run.returncode == status and err.count("\n") == 1 and says in err
                  and run.stdout == b"",
                  f"--port {port}: exit {run.returncode}, {err.strip()!r}, {run.stdout!r}")

    with socket.socket() as probe:  # a port free a moment ago
        probe.bind(("127.0.0.1", 0))
        free = probe.getsockname()[1]
    server = subprocess.Popen([serve, "--port", "0" + str(free)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        said = server.stdout.readline().decode()
        check(said == f"Plivora is at http://127.0.0.1:{free}/ (Ctrl-C stops the server)\n",
              f"a free port (with a leading zero) is announced as it is served: {said!r}")
        page = wait_for("the replay page served", lambda: urllib.request.urlopen(
            f"http://127.0.0.1:{free}/replay.html", timeout=10).read(), 60)
        check(b"<canvas" in page, "and the site is there")
    finally:
        server.terminate()
        server.wait(timeout=30)


if __name__ == "__main__":
    run_checks(main, check)
