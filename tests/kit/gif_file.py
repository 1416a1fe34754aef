"""What the GIF tests share, the page's and plivora-replay --gif's: the GIF's kind, a script cut
at a step, plivora-trace's digest there, the GIF's comment read from its blocks, and pixels
counted."""
import io
import os
import re

from PIL import Image

from .trace import traced

CROP = (500, 344)         # the part of the view the liquid can reach, at full size
WALL = (74, 90, 106)      # the basin's walls and floor, #4a5a6a as the pages draw them
WALLS = 6                 # their thickness at full size, on each side and under the floor


def basin(size, half=False):
    """A GIF's size with the basin's walls and floor around a drawing of `size`."""
    wall = WALLS // 2 if half else WALLS
    return (size[0] + 2 * wall, size[1] + wall)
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


def script_digest(build, text):
    """The digest plivora-trace gives at the end of `text`, a script without a digest line."""
    return DIGEST.findall(traced(os.path.join(build, "plivora-trace"), text + "digest\n"))[-1]


def gif_blocks(blob):
    """Walks the GIF's blocks: (the text of its comments, and for each frame whether its
    graphic control makes index `t` transparent, and its rectangle (left, top, width, height)."""
    flags, at, texts, frames, transparent = blob[10], 13, [], [], False
    data_at = DATA_AT.setdefault(id(blob), [])
    data_at.clear()
    if flags & 0x80:
        at += 3 << ((flags & 7) + 1)
    while at < len(blob) and blob[at] != 0x3B:
        kind = blob[at]
        if kind == 0x2C:  # an image: its descriptor, its local table, its LZW data
            field = lambda k: blob[at + k] | blob[at + k + 1] << 8  # noqa: E731
            frames.append((transparent, (field(1), field(3), field(5), field(7))))
            local = blob[at + 9]
            at += 10 + ((3 << ((local & 7) + 1)) if local & 0x80 else 0)
            data_at.append(at)
            at += 1
        else:
            label, at = blob[at + 1], at + 2
            if label == 0xF9:
                transparent = bool(blob[at + 1] & 1)
                KEY_INDEX[id(blob)] = blob[at + 4]
        body = b""
        while blob[at]:
            body += blob[at + 1:at + 1 + blob[at]]
            at += 1 + blob[at]
        at += 1
        if kind == 0x21 and label == 0xFE:
            texts.append(body.decode())
    return "\n".join(texts), frames


DATA_AT = {}    # where each frame's LZW data starts, by the walked blob
KEY_INDEX = {}  # the last frame's transparent index


def frame_indices(blob, k):
    """Frame k's palette indices as it stores them (row by row, in its rectangle): its LZW
    data decoded here, since Pillow gives frames only as composited."""
    gif_blocks(blob)
    at = DATA_AT[id(blob)][k]
    minimum, at, data = blob[at], at + 1, bytearray()
    while blob[at]:
        data += blob[at + 1:at + 1 + blob[at]]
        at += 1 + blob[at]
    clear, end = 1 << minimum, (1 << minimum) + 1
    size, table, previous, out, bits, held, k = minimum + 1, None, None, bytearray(), 0, 0, 0
    while True:
        while bits < size:
            if k >= len(data):
                return bytes(out)
            held |= data[k] << bits
            bits, k = bits + 8, k + 1
        code, held, bits = held & ((1 << size) - 1), held >> size, bits - size
        if code == clear:
            table = [bytes([c]) for c in range(clear)] + [b"", b""]
            size, previous = minimum + 1, None
            continue
        if code == end:
            return bytes(out)
        entry = table[code] if code < len(table) else previous + previous[:1]
        out += entry
        if previous is not None and len(table) < 4096:
            table.append(previous + entry[:1])
        previous = entry
        if len(table) == 1 << size and size < 12:
            size += 1


def gif_comment(blob):
    return gif_blocks(blob)[0]


def check_differences(check, what, blob, size):
    """The first frame whole and opaque; every later one transparent over the frame before
    where nothing changed, so that a GIF of the liquid stays small (its rectangles' mean area
    is reported)."""
    frames = gif_blocks(blob)[1]
    later = frames[1:]
    # In the last frame's rectangle: transparent exactly where it is as the frame before was.
    image = Image.open(io.BytesIO(blob))
    image.seek(len(frames) - 2)
    before = image.convert("RGB")
    image.seek(len(frames) - 1)
    after = image.convert("RGB")
    left, top, w, h = frames[-1][1]
    stored = frame_indices(blob, len(frames) - 1)
    kept = same = 0
    key = KEY_INDEX[id(blob)]
    for k, index in enumerate(stored[:w * h]):
        at = (left + k % w, top + k // w)
        unchanged = before.getpixel(at) == after.getpixel(at)
        kept += index == key
        same += unchanged != (index == key)
    check(len(stored) >= w * h and kept > 0 and same == 0,
          f"{what}: the last frame's {w} x {h} holds {kept} transparent pixels, and {same} "
          f"that are transparent where they changed or opaque where they did not")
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
