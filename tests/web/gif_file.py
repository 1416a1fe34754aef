"""What the GIF tests share, the page's and plivora-replay --gif's: the GIF's kind, a script cut
at a step, plivora-trace's digest there, the GIF's comment read from its blocks, and pixels
counted."""
import os
import re
import subprocess
import tempfile

CROP = (500, 344)         # the part of the view the liquid can reach, at full size
DELAY_MS = 20             # 2 hundredths
PARTICLE = (77, 77, 204)  # glColor3f(0.3, 0.3, 0.8)
# What the obstacle's outline may hide or show: its length, 13 x 8 world units at 5 and 10/3
# pixels a unit.
OUTLINE_PIXELS = 2 * (65 + 27)
DIGEST = re.compile(r"digest 0x[0-9a-f]{16}")


def first_steps(path, steps):
    """The script's lines up to its `steps`-th step, the last step line cut to fit."""
    out, done = [], 0
    for line in open(path).read().split("\n"):
        if line.startswith("step "):
            take = min(int(line.split()[1]), steps - done)
            out.append(f"step {take}")
            done += take
            if done == steps:
                break
        else:
            out.append(line)
    return "\n".join(out) + "\n"


def traced_digest(build, text):
    with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as script:
        script.write(text + "digest\n")
    try:
        run = subprocess.run([os.path.join(build, "plivora-trace"), script.name],
                             capture_output=True, timeout=600)
    finally:
        os.unlink(script.name)
    return DIGEST.findall(run.stdout.decode())[-1]


def gif_blocks(blob):
    """Walks the GIF's blocks: (the text of its comments, and for each frame whether its
    graphic control makes index `t` transparent, and its rectangle (left, top, width, height)."""
    flags, at, texts, frames, transparent = blob[10], 13, [], [], False
    if flags & 0x80:
        at += 3 << ((flags & 7) + 1)
    while at < len(blob) and blob[at] != 0x3B:
        kind = blob[at]
        if kind == 0x2C:  # an image: its descriptor, its local table, its LZW data
            field = lambda k: blob[at + k] | blob[at + k + 1] << 8  # noqa: E731
            frames.append((transparent, (field(1), field(3), field(5), field(7))))
            local = blob[at + 9]
            at += 10 + ((3 << ((local & 7) + 1)) if local & 0x80 else 0) + 1
        else:
            label, at = blob[at + 1], at + 2
            if label == 0xF9:
                transparent = bool(blob[at + 1] & 1)
        body = b""
        while blob[at]:
            body += blob[at + 1:at + 1 + blob[at]]
            at += 1 + blob[at]
        at += 1
        if kind == 0x21 and label == 0xFE:
            texts.append(body.decode())
    return "\n".join(texts), frames


def gif_comment(blob):
    return gif_blocks(blob)[0]


def check_differences(check, what, blob, size):
    """The first frame whole and opaque; every later one transparent over the frame before
    where nothing changed, so that a GIF of the liquid stays small (its rectangles' mean area
    is reported)."""
    frames = gif_blocks(blob)[1]
    later = frames[1:]
    whole = sum(w * h for _, (_, _, w, h) in later)
    check(frames and frames[0] == (False, (0, 0, *size)) and later
          and all(t for t, _ in later),
          f"{what}: the first of {len(frames)} frames whole, the later ones transparent and "
          f"{whole / max(1, len(later)):.0f} pixels each on average")


def particle_pixels(image):
    return sum(1 for pixel in image.getdata()
               if all(abs(a - b) <= 40 for a, b in zip(pixel, PARTICLE)))


def differing(a, b):
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)
