#!/usr/bin/env python3
"""Holds the README to what the build and the tests measure, and the documents to each other.

  readme_figures.py site SOURCE SITE_DIRECTORY
      The site's size, "about N kB in all", within 5 % of the bytes of the built site.
  readme_figures.py time SOURCE SECONDS CORES
      The test command's time (run by scripts/test.sh as it ends, with its own time): the
      README's "On a two-core machine `scripts/test.sh` takes about N minutes". On two cores it
      must be within a factor of two of N either way; on more, only not slower than twice N
      (more cores are faster, so there a short time says nothing).
  readme_figures.py docs SOURCE
      The quick start's two commands and the page's way in within the README's first 40
      lines, its first picture one that moves, every shipped session linked, the documents'
      links present, the MIT licence stated; CHANGELOG.md, packaging/changelog and the AppStream releases naming the same
      versions and dates.
"""
import datetime
import email.utils
import os
import re
import sys

SITE_MARGIN = 0.05
TIME_FACTOR = 2.0


class Checks:
    failed = 0

    def __call__(self, condition, message):
        print(("ok: " if condition else "FAILED: ") + message)
        self.failed += 0 if condition else 1


check = Checks()


def read(source, name):
    with open(os.path.join(source, name), encoding="utf-8") as text:
        return text.read()


def figure(readme, pattern, what):
    # Sentences wrap: the figure is found across line ends.
    found = re.findall(pattern, re.sub(r"\s+", " ", readme))
    if len(found) != 1:
        check(False, f"the README states {what} once (found {len(found)})")
        sys.exit(1)
    return int(found[0])


def site(source, directory):
    stated = figure(read(source, "README.md"), r"about (\d+) kB in all", "the site's size")
    total = sum(os.path.getsize(os.path.join(top, name))
                for top, _, names in os.walk(directory) for name in names)
    check(abs(total - stated * 1000) <= SITE_MARGIN * stated * 1000,
          f"the site is {total:,} bytes; the README says about {stated} kB "
          f"(within {SITE_MARGIN:.0%})")


def test_time(source, seconds, cores):
    stated = figure(read(source, "README.md"),
                    r"On a two-core machine `scripts/test\.sh` takes about (\d+) minutes",
                    "the test command's time")
    minutes = seconds / 60
    if cores <= 2:
        ok = stated / TIME_FACTOR <= minutes <= stated * TIME_FACTOR
        bound = f"within a factor of {TIME_FACTOR:g} on {cores} cores"
    else:
        ok = minutes <= stated * TIME_FACTOR
        bound = f"at most {TIME_FACTOR:g} times that on {cores} cores"
    check(ok, f"the test command took {minutes:.1f} minutes; the README says about {stated} "
              f"on two cores ({bound})")


def changelog_versions(source):
    """(version, date) of each entry of the Debian changelog, of CHANGELOG.md, of the
    metainfo."""
    debian = []
    version = None
    for line in read(source, "packaging/changelog").splitlines():
        head = re.match(r"plivora \(([^)]+)\)", line)
        if head:
            version = head.group(1)
        trailer = re.match(r" -- .*?  (\S.*)$", line)
        if trailer and version:
            when = email.utils.parsedate_to_datetime(trailer.group(1))
            debian.append((version, when.astimezone(datetime.timezone.utc).date().isoformat()))
            version = None
    kept = re.findall(r"^## \[(\d[^\]]*)\] - (\d{4}-\d\d-\d\d)$", read(source, "CHANGELOG.md"),
                      re.M)
    metainfo = read(source, "packaging/io.github.plivora.Plivora.metainfo.xml")
    releases = re.findall(r'<release version="([^"]+)" date="([^"]+)"', metainfo)
    return debian, kept, releases


def gif_frames(blob):
    """The frames of a GIF, by walking its blocks; 0 when it is no GIF."""
    if blob[:6] not in (b"GIF87a", b"GIF89a"):
        return 0
    at, frames = 13, 0
    if blob[10] & 0x80:
        at += 3 << ((blob[10] & 7) + 1)
    while at < len(blob) and blob[at] != 0x3B:
        if blob[at] == 0x2C:  # an image: its descriptor, its local table, the LZW's code size
            frames += 1
            local = blob[at + 9]
            at += 11 + ((3 << ((local & 7) + 1)) if local & 0x80 else 0)
        else:  # an extension: its introducer and label
            at += 2
        while blob[at]:  # the sub-blocks
            at += 1 + blob[at]
        at += 1
    return frames


def docs(source):
    readme = read(source, "README.md")
    lines = readme.splitlines()
    first = "\n".join(lines[:40])
    check(re.search(r"^scripts/run\.sh$", first, re.M) and re.search(r"^scripts/test\.sh$",
                                                                    first, re.M),
          "the quick start's two commands stand in the README's first 40 lines")
    check(re.search(r"^```sh\nscripts/run\.sh\nscripts/test\.sh\n```$", first, re.M)
          and "`scripts/serve-web.sh`" in first,
          "the quick start's two commands, the window's and the tests', alone in their block, "
          "and the page's way in, scripts/serve-web.sh, beside them")
    check(lines[0] == "# Plivora" and "![" in "\n".join(lines[:5]),
          "the README opens with what Plivora is and its picture")
    picture = re.search(r"!\[[^\]]*\]\(([^)]+)\)", "\n".join(lines[:5])).group(1)
    with open(os.path.join(source, picture), "rb") as shown:
        frames = gif_frames(shown.read())
    check(frames > 1, f"the README's first picture, {picture}, moves: {frames} frames")
    sessions = sorted(os.listdir(os.path.join(source, "docs", "sessions")))
    unlinked = [name for name in sessions if f"](docs/sessions/{name})" not in readme]
    check(sessions and not unlinked,
          f"the README links every shipped session ({len(sessions)}): {unlinked} are not")
    for document in ("README.md", "CONTRIBUTING.md", "CHANGELOG.md", "docs/web.md",
                     "docs/scripts.md", "docs/performance.md"):
        links = re.findall(r"\]\(([^)#:]+)\)", read(source, document))
        here = os.path.join(source, os.path.dirname(document))
        missing = [link for link in links if not os.path.exists(os.path.join(here, link))]
        check(not missing, f"every file {document} links to exists ({len(links)}): {missing}")
    for note in ("docs/web.md", "docs/scripts.md", "docs/performance.md", "CONTRIBUTING.md",
                 "CHANGELOG.md", "LICENSE"):
        check(f"]({note})" in readme, f"the README links {note}")
    licence = read(source, "LICENSE")
    check(licence.startswith("MIT License") and "The Plivora developers" in licence
          and "MIT licence" in readme and "License: Expat" in read(source, "packaging/copyright"),
          "LICENSE, the README and the package's copyright state the MIT (Expat) licence")
    debian, kept, releases = changelog_versions(source)
    check(debian and debian == kept == releases,
          f"the Debian changelog {debian}, CHANGELOG.md {kept} and the metainfo's releases "
          f"{releases} agree")


def main():
    mode, source = sys.argv[1], sys.argv[2]
    if mode == "site":
        site(source, sys.argv[3])
    elif mode == "time":
        test_time(source, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "docs":
        docs(source)
    else:
        sys.exit(__doc__)
    sys.exit(1 if check.failed else 0)


if __name__ == "__main__":
    main()
