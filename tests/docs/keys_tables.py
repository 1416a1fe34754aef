#!/usr/bin/env python3
"""The keys tables of the README and docs/scripts.md, and the KEYS of the companions' manual
pages, against the one keys table (app/controls.hpp, as plivora-tables prints it): a key
added, changed or dropped in one place and not the others fails.
usage: keys_tables.py PLIVORA_TABLES SOURCE_DIRECTORY"""
import json
import os
import re
import subprocess
import sys

HEADER = "| key | plivora-record | plivora-replay |"
PROGRAMS = ("record", "replay")


def expected_rows(controls):
    """The table's rows for the desktop, a row a key as the documents name it."""
    rows = {}
    for row in controls:
        does = [row["does"].get(program) for program in PROGRAMS]
        if not any(does):
            continue
        cells = rows.setdefault(row["shown"], ["", ""])
        for k, text in enumerate(does):
            if text:
                cells[k] = text
    return [f"| {shown} | {cells[0]} | {cells[1]} |".replace("|  |", "| |")
            for shown, cells in rows.items()]


def table_in(path):
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    start = lines.index(HEADER)
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        rows.append(line)
    return rows


def man_keys(path):
    """The keys the KEYS section of a manual page names in its tags."""
    with open(path, encoding="utf-8") as text:
        page = text.read()
    keys = page.split(".SH KEYS", 1)[1].split("\n.SH", 1)[0]
    tags = re.findall(r"^\.TP\n\.BR? (.*)$", keys, re.M)
    return {key for tag in tags
            for key in tag.replace('"', " ").replace(",", " ").replace("\\-", "-").split()}


def main():
    tool, source = sys.argv[1], sys.argv[2]
    controls = json.loads(subprocess.run([tool], check=True, capture_output=True,
                                         text=True).stdout)
    expected = expected_rows(controls)
    failed = False
    for document in ("README.md", os.path.join("docs", "scripts.md")):
        found = table_in(os.path.join(source, document))
        if found != expected:
            failed = True
            print(f"FAILED: {document}'s keys table is not the keys table's:\n  "
                  + "\n  ".join(found) + "\nexpected:\n  " + "\n  ".join(expected))
    for program in PROGRAMS:
        page = os.path.join(source, "docs", "man", f"plivora-{program}.1")
        said = man_keys(page)
        for row in controls:
            if program in row["does"]:
                for key in row["shown"].replace("−", "-").split(", "):
                    if key not in said:
                        failed = True
                        print(f"FAILED: {page}'s KEYS do not name {key!r}: {sorted(said)}")
    print("FAILED" if failed else "ok: the README, docs/scripts.md and the manual pages "
          "name the keys as the keys table does")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
