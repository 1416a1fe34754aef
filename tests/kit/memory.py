"""What a browser's page processes hold: their peak resident sizes, from /proc."""
import glob

from .xsession import Failure


def page_processes(session):
    """pid -> VmHWM in MiB of this browser's page processes."""
    root = {"Chromium": lambda: session.driver.service.process.pid,
            "Firefox": lambda: session.bridge.pid,
            "WebKitGTK": lambda: session.service.process.pid}[session.label.split()[0]]()
    marks = (b"--type=renderer", b"-contentproc", b"WebKitWebProcess")
    parents, commands = {}, {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        pid = int(stat.split("/")[2])
        try:
            with open(stat) as f:
                parents[pid] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                commands[pid] = f.read()
        except (OSError, IndexError, ValueError):
            continue

    def descends(pid):
        seen = set()
        while pid > 1 and pid not in seen:
            if pid == root:
                return True
            seen.add(pid)
            pid = parents.get(pid, 0)
        return False
    peaks = {}
    for pid, command in commands.items():
        if not any(mark in command for mark in marks) or not descends(pid):
            continue
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peaks[pid] = int(line.split()[1]) // 1024
        except OSError:
            continue
    if not peaks:
        raise Failure("no page process of this browser was found to measure")
    return peaks


def renderer_peak_mib(session):
    """The largest of those peaks, in MiB."""
    return max(page_processes(session).values())
