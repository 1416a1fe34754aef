"""Slow motion on demand: with PLIVORA_SLOW_MOTION set, every browser the kit opens runs its
pages slowly, so that a check that only works while frames come quickly fails every time.

  Chromium  DevTools' CPU throttling, PLIVORA_SLOW_MOTION times slower (at least 4; "1" or
            any word means 4)
  Firefox   the browser's every process confined to one core of those this test may use,
  WebKit    beside a busy loop on the same core

The confinement is a cpuset control group (v2, or v1's cpuset hierarchy), made inside the one
this process runs in: a browser that moves its own threads to other cores (Chromium's GPU
process does) stays inside. Where control groups cannot be written (not root), the affinity
alone is set, which the browser's processes inherit but may leave.
"""
import atexit
import os
import signal
import subprocess
import tempfile
import threading
import time

SETTING = "PLIVORA_SLOW_MOTION"
# Busy until the process that started it ends, however it ends (a test killed at its timeout
# leaves no loop behind).
BUSY_LOOP = ('parent=$PPID; while kill -0 "$parent" 2>/dev/null; do i=0;'
             ' while [ $i -lt 20000 ]; do i=$((i + 1)); done; done')
LEAST_RATE = 4


def wanted():
    return bool(os.environ.get(SETTING, "").strip())


def throttle_rate():
    try:
        return max(LEAST_RATE, int(os.environ.get(SETTING, "")))
    except ValueError:
        return LEAST_RATE


def cpuset_root():
    """The cpuset hierarchy's mount and this process's group in it, or None."""
    v2 = "/sys/fs/cgroup"
    if os.path.exists(os.path.join(v2, "cgroup.controllers")):
        with open("/proc/self/cgroup") as groups:
            for line in groups:
                if line.startswith("0::"):
                    return v2, line.split("::", 1)[1].strip()
    with open("/proc/self/cgroup") as groups:
        for line in groups:
            number, controllers, path = line.strip().split(":", 2)
            if "cpuset" in controllers.split(","):
                for mount in ("/sys/fs/cgroup/cpuset", "/sys/fs/cgroup/cpuset,cpu"):
                    if os.path.isdir(mount):
                        return mount, path
    return None


class Confinement:
    """One core of this process's, a busy loop on it, and the group that holds both and the
    browsers put in it; made once, on the first browser that asks, ended at exit."""

    def __init__(self):
        self.core = max(os.sched_getaffinity(0))
        self.procs = None
        self.group = None
        found = cpuset_root()
        if found is not None:
            mount, path = found
            group = None
            try:
                # A name of its own: a pid is shared with processes of other pid namespaces.
                group = tempfile.mkdtemp(prefix="plivora-slow-",
                                         dir=os.path.join(mount, path.lstrip("/")))
                v1 = not os.path.exists(os.path.join(mount, "cgroup.controllers"))
                if not v1:
                    parent = os.path.dirname(group)
                    with open(os.path.join(parent, "cgroup.subtree_control"), "w") as control:
                        control.write("+cpuset")
                with open(os.path.join(group, "cpuset.cpus"), "w") as cpus:
                    cpus.write(str(self.core))
                if v1:
                    with open(os.path.join(os.path.dirname(group), "cpuset.mems")) as mems, \
                            open(os.path.join(group, "cpuset.mems"), "w") as mine:
                        mine.write(mems.read().strip())
                self.group = group
                self.procs = os.path.join(group, "cgroup.procs")
            except OSError:
                try:
                    if group:
                        os.rmdir(group)
                except OSError:
                    pass
                self.group = self.procs = None
        self.busy = subprocess.Popen(self.command(["sh", "-c", BUSY_LOOP]))
        atexit.register(self.end)

    def command(self, argv):
        """`argv` started inside the confinement; what it starts stays inside."""
        if self.procs:
            return ["sh", "-c", 'echo $$ > "$0" && exec "$@"', self.procs, *argv]
        return ["taskset", "-c", str(self.core), *argv]

    def join(self, pid):
        """A running process (not yet started its browser) put inside."""
        if self.procs:
            with open(self.procs, "w") as procs:
                procs.write(str(pid))
        else:
            os.sched_setaffinity(pid, {self.core})

    def end(self):
        self.busy.kill()
        self.busy.wait()
        if not self.group:
            return
        # What is left inside is ours: a browser's helper that outlived its browser.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                os.rmdir(self.group)
                return
            except OSError:
                with open(self.procs) as procs:
                    for pid in procs.read().split():
                        try:
                            os.kill(int(pid), signal.SIGKILL)
                        except OSError:
                            pass
                time.sleep(0.1)


_confinement = None
_lock = threading.Lock()


def confinement():
    global _confinement
    with _lock:
        if _confinement is None:
            _confinement = Confinement()
        return _confinement
