#!/usr/bin/env python3
"""The read-once rule on small modules: what it refuses and what it lets be, a case a line.
usage: read_once_test.py"""
import os
import sys
import textwrap

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kit.read_once import kit_trees, scan  # noqa: E402

# (what, the body of a test function, refused)
CASES = [
    ("a script() result checked", """
        x = session.script("return 1")
        check(x == 1, "one")""", True),
    ("a screenshot counted in the check", """
        check(session.screenshot().count(WHITE) > 3, "white")""", True),
    ("through a name and a subscript", """
        state = session.script("return {a: 1}")
        a = state["a"]
        check(a == 1, "a")""", True),
    ("the loop variable of a loop over reads", """
        for shot in (session.screenshot(), session.screenshot()):
            check(shot.width == 500, "wide")""", True),
    ("a kit reader (ReplayPage.state)", """
        check(ReplayPage(session).state()["digest"], "digest")""", True),
    ("a reader of the module itself", """
        check(shown(session) == "x", "shown")""", True),
    ("a kit wait's result", """
        state = ReplayPage(session).wait_for_state("ended", {"status": "live"})
        check(state["digest"], "digest")""", False),
    ("a wait of the module itself, which reads after waiting", """
        check(waited(session) == "x", "waited")""", False),
    ("check.until", """
        check.until("white", lambda: session.screenshot().count(WHITE), lambda n: n > 3)""",
     False),
    ("what a wait polled, its reads in a lambda", """
        x = wait_for("one", lambda: session.script("return 1"), 10)
        check(x == 1, "one")""", False),
    ("a canvas picture, read by a kit reader", """
        check(session._canvas_png() != b"", "a picture")""", True),
    ("a read in an except clause", """
        try:
            size = 1
        except Failure:
            size = session.script("return 2")
        check(size == 2, "size")""", True),
    ("a file's bytes", """
        data = open(path, "rb").read()
        check(data == b"x", "bytes")""", False),
    ("said final, with a reason", """
        x = session.script("return 1")
        check(x == 1,  # read once: paused, and the frame waited for
              "one")""", False),
    ("said final, with no reason", """
        x = session.script("return 1")
        check(x == 1, "one")  # read once:""", True),
    ("whether the program is alive, asked of that moment", """
        check(session.alive(), "alive")""", False),
]

MODULE = """
def shown(session):
    return session.script("return 'x'")


def waited(session):
    wait_for("x", lambda: session.script("return true"), 10)
    return session.script("return 'x'")


def test(session):
{body}
"""


def main():
    kit = kit_trees()
    wrong = []
    for what, body, refused in CASES:
        source = MODULE.format(body=textwrap.indent(textwrap.dedent(body).strip("\n"), "    "))
        found = scan(source, "case.py", kit)
        verdict = "refused" if found else "let be"
        print(f"{'ok' if bool(found) == refused else 'WRONG'}: {what}: {verdict}")
        if bool(found) != refused:
            wrong.append(what)
    if wrong:
        print(f"FAILED: the rule misjudges {wrong}")
        sys.exit(1)
    print(f"{len(CASES)} passed, 0 failed")


if __name__ == "__main__":
    main()
