#!/usr/bin/env python3
"""Refuses a browser or window test that checks what it read off a page or a window once.

A page or a window changes on its own schedule: a value read by one script() call or one
screenshot may be the one from before the last action took effect, and a check of it passes
or fails by the speed of the machine. Such a value is checked with `check.until`, which reads
again until it holds or a deadline passes. A value that is final when it is read (a page
paused and waited for, a digest the page reports as final) may still be checked once, with
the reason on the check's line, so that a reader can judge it:

    check(shot.count(WHITE) > 100, "...")  # read once: paused, and the frame waited for

How it decides, walking each module's syntax tree (no test is run):
  - a read is a call of .script, .frame_script, .execute_script, .screenshot, .title,
    .geometry, .frames, .ticks, Firefox's bridge (._ask), Selenium's .screenshot_as_png, or of any function of the kit or of the module itself that returns
    what a read gave without waiting (a name holding "wait", "until" or "stays", or a call of
    wait_for, makes a function a wait, whose result is not a read once, nor is what is
    handed to a wait's call);
  - a name assigned from a read, in the same function, holds a read; so does the loop
    variable of a loop over one;
  - `check(CONDITION, ...)` whose CONDITION holds a read, or a name holding one, is refused,
    unless its lines carry "# read once:" and a reason.

usage: read_once.py DIRECTORY_OR_FILE...   (exit 1 and each refusal named when any)"""
import ast
import os
import sys

BASE_READS = {"script", "frame_script", "execute_script", "screenshot", "title", "geometry",
              "frames", "ticks", "_ask"}
BASE_READ_ATTRIBUTES = {"screenshot_as_png"}  # Selenium's element picture, read as a property
# Not reads of what is drawn: whether the program still runs is asked of that moment on purpose,
# and the console's errors are a log that only grows.
NOT_READS = {"alive", "errors"}
WAIT_WORDS = ("wait", "until", "stays")
PRAGMA = "# read once:"


def called_name(call):
    f = call.func
    if isinstance(f, ast.Attribute):
        return f.attr
    if isinstance(f, ast.Name):
        return f.id
    return None


def is_wait_name(name):
    return name is not None and any(word in name for word in WAIT_WORDS)


class Scope:
    """The names of one function that hold a read."""

    def __init__(self, reads):
        self.reads = reads
        self.tainted = set()

    def holds_read(self, node):
        """Whether `node` reads, or uses a name that holds a read; what a wait's call is
        handed (its own reads, in a lambda) is polled, not read once."""
        stack = [node]
        while stack:
            sub = stack.pop()
            if isinstance(sub, ast.Call):
                name = called_name(sub)
                if is_wait_name(name):
                    continue
                if name in self.reads:
                    return True
            if isinstance(sub, ast.Attribute) and sub.attr in BASE_READ_ATTRIBUTES:
                return True
            if isinstance(sub, ast.Name) and isinstance(sub.ctx, ast.Load) and sub.id in self.tainted:
                return True
            stack.extend(ast.iter_child_nodes(sub))
        return False


def targets_of(target):
    if isinstance(target, ast.Name):
        yield target.id
    elif isinstance(target, (ast.Tuple, ast.List)):
        for element in target.elts:
            yield from targets_of(element)
    elif isinstance(target, ast.Starred):
        yield from targets_of(target.value)


def body_statements(function):
    """The function's statements in order, nested blocks included, nested functions not."""
    stack = list(reversed(function.body))
    while stack:
        node = stack.pop()
        yield node
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
            continue
        children = []
        for child in ast.iter_child_nodes(node):
            if isinstance(child, ast.stmt):
                children.append(child)
            elif isinstance(child, (ast.excepthandler, ast.match_case)):  # their bodies too
                children.extend(c for c in ast.iter_child_nodes(child) if isinstance(c, ast.stmt))
        stack.extend(reversed(children))


def taint(function, reads):
    """The function's scope, its names assigned from reads marked."""
    scope = Scope(reads)
    for node in body_statements(function):
        if isinstance(node, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
            value = node.value
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            if value is not None and scope.holds_read(value):
                for target in targets:
                    scope.tainted.update(targets_of(target))
        elif isinstance(node, (ast.For, ast.AsyncFor)) and scope.holds_read(node.iter):
            scope.tainted.update(targets_of(node.target))
    return scope


def functions_of(tree):
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            yield node


def waits(function):
    if is_wait_name(function.name):
        return True
    return any(isinstance(sub, ast.Call) and is_wait_name(called_name(sub))
               for sub in ast.walk(function))


def reader_names(trees):
    """Every function of these modules that returns what a read gave, without waiting: found
    again and again, since a reader may call another."""
    reads = set(BASE_READS)
    functions = [f for tree in trees for f in functions_of(tree)]
    while True:
        found = set()
        for function in functions:
            if function.name in reads or function.name in NOT_READS or waits(function):
                continue
            scope = taint(function, reads)
            if any(isinstance(node, ast.Return) and node.value is not None
                   and scope.holds_read(node.value) for node in body_statements(function)):
                found.add(function.name)
        if not found:
            return reads
        reads |= found


def refusals(path, tree, lines, reads):
    for function in functions_of(tree):
        scope = taint(function, reads)
        for node in body_statements(function):
            for call in ast.walk(node) if isinstance(node, ast.Expr) else ():
                if not (isinstance(call, ast.Call) and isinstance(call.func, ast.Name)
                        and call.func.id == "check" and call.args):
                    continue
                if not scope.holds_read(call.args[0]):
                    continue
                span = lines[call.lineno - 1:(call.end_lineno or call.lineno)]
                if any(PRAGMA in line and line.split(PRAGMA, 1)[1].strip() for line in span):
                    continue
                yield (f"{path}:{call.lineno}: check() of a value read from the page or window"
                       f" once, in {function.name}(): poll it with check.until, or say why it is"
                       f" final with '{PRAGMA} ...'")


def modules(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".py"):
                    yield os.path.join(path, name)
        else:
            yield path


KIT = os.path.dirname(os.path.abspath(__file__))


def kit_trees():
    trees = []
    for path in modules([KIT]):
        with open(path, encoding="utf-8") as source:
            trees.append(ast.parse(source.read(), path))
    return trees


def scan(text, name, kit):
    """The refusals in one module's source, the kit's readers (`kit`, its trees) known."""
    tree = ast.parse(text, name)
    return list(refusals(name, tree, text.splitlines(), reader_names(kit + [tree])))


def main(argv):
    if not argv:
        raise SystemExit(__doc__.rsplit("usage: ", 1)[1])
    kit = kit_trees()
    found = []
    for path in modules(argv):
        with open(path, encoding="utf-8") as source:
            found += scan(source.read(), os.path.relpath(path), kit)
    for line in found:
        print(line)
    print(f"{len(found)} checks of a value read once" if found else "no check of a value read once")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
