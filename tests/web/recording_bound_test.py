#!/usr/bin/env python3
"""The page's recording at its 8 MiB bound, to the byte, in Chromium.

The session is brought to an exact number of bytes short of the bound, then a visitor's moves
(mouse events on the canvas) meet it, with frames between them or none:
- a move whose line ends exactly at the bound is kept; the steps taken after it are kept past
  the bound (a session without them would fall behind the liquid); the next move is refused;
- a move one byte too long for the room left is refused, and nothing is kept after the stop,
  not even a shorter move that would fit;
- within a step line of the bound, frames pass and then one move comes: the steps are kept,
  the move only if its line still fits.
Each time the saved file plays in plivora-trace to the digest the page showed, and the last
line that is not a step ends where the bytes say, at or before the bound.

To reach the bound in a fraction of a second instead of minutes of dragging, the bulk of the
session is made by calling the program's own motion callback (where a drag's moves arrive)
with the button held; only the moves at the edge come as mouse events. Every wait polls the
page until a generous deadline.

usage: recording_bound_test.py SITE_DIRECTORY PLIVORA_TRACE"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.browser import Site  # noqa: E402
from kit.pages import LivePage, start_page  # noqa: E402
from kit.trace import traced_digest  # noqa: E402
from kit.xsession import Checks, run_checks, wait_for  # noqa: E402

check = Checks()
LONGEST = 8 * 1024 * 1024  # written out here, not read from the page
SAVE_ADDS = b"digest\n"  # the line Save puts after the session

# A visitor's mouse event at canvas pixel (x, y), the left button held, through the page's
# handlers.
MOUSE = """
const mouse = (type, x, y) => {
  const canvas = document.getElementById('canvas'), box = canvas.getBoundingClientRect();
  canvas.dispatchEvent(new MouseEvent(type, {bubbles: true, button: 0, buttons: 1,
                                             clientX: box.left + x, clientY: box.top + y}));
};
"""

# Presses the left button on the canvas, then fills the session to exactly `room` bytes short
# of the bound with motion lines of 11 to 15 bytes ("motion X Y" and its newline, X and Y of
# 1 to 3 digits), and with `move` makes a visitor's move to (300, 300) at once, with no step
# between. Returns the session's length when filled, and whether the recording has stopped.
FILL = MOUSE + """
const [longest, room, move] = arguments;
mouse('mousedown', 250, 250);
const motion = getWasmTableEntry(GLUT.motionFunc);
// The session as Save would give it, less Save's digest line (this writes the steps pending).
const kept = () => (Module._pageSession(), Module._pageSessionLength() - 7);
const first = [0, 7, 70, 300], second = [0, 5, 50, 200];  // a number of 1, 2 or 3 digits
const line = bytes => {  // 9 bytes and the two numbers' digits
  const x = Math.min(3, bytes - 10);
  motion(first[x], second[bytes - 9 - x]);
};
const stopped = () => Module._pageRecordingStopped();
let left = longest - room - kept();
while (left > 200 && !stopped()) {  // a bound below `longest` stops it early
  for (let n = Math.floor((left - 100) / 15); n > 0; n--) line(15);
  left = longest - room - kept();
}
let short = 15 * Math.ceil(left / 15) - left;  // taken off lines of 15, up to 4 bytes each
for (let n = stopped() ? 0 : Math.ceil(left / 15); n > 0; n--) {
  const cut = Math.min(4, short);
  short -= cut;
  line(15 - cut);
}
const filled = kept();
if (move) mouse('mousemove', 300, 300);
return [filled, stopped()];
"""

# A visitor's move to (x, y); returns whether the recording has stopped since.
MOVE = MOUSE + """
const [x, y] = arguments;
mouse('mousemove', x, y);
return Module._pageRecordingStopped();
"""

MOVE_LINE = 15  # "motion 3xx 3xx" and its newline: a move inside the canvas, away from its edge


def lines_with_ends(session, start):
    """The lines of `session` after byte `start` (a line's end), each with the offset it ends at
    (its newline included)."""
    out, at = [], start
    for line in session[start:].split(b"\n")[:-1]:
        at += len(line) + 1
        out.append((line.decode(), at))
    return out


def whole_download(path, downloads):
    """The file once Chromium has finished writing it: read once no download is under way and
    its size has held for half a second, in case a loaded machine shows its name early."""
    sizes = []

    def whole():
        busy = any(name.endswith(".crdownload") for name in os.listdir(downloads))
        sizes.append(-1 if busy else os.path.getsize(path))
        return len(sizes) > 5 and len(set(sizes[-6:])) == 1 and sizes[-1] >= 0
    wait_for("the download to be whole", whole, 60, 0.1)
    with open(path, "rb") as saved:
        return saved.read()


def is_step(line):
    return line.startswith("step ")


def check_case(session, site, trace_tool, downloads, what, room, frames_before, first_kept):
    """Fills to `room` bytes short of the bound; lets `frames_before` frames pass (none: not a
    step between); makes one move, which is kept when `first_kept`; then frames, a second move
    that must be refused, a short one, and Save."""
    session.goto(site.url)
    wait_for("the page's program", lambda: session.script(
        "return !document.getElementById('share').disabled && !!GLUT.motionFunc"), 180)
    LivePage(session).allow_downloads(downloads)
    fill_end, stopped = session.script(FILL, LONGEST, room, not frames_before)
    check(fill_end == LONGEST - room,  # read once: measured by the same call that filled it
          f"{what}: the session is {room} bytes short of the bound: {fill_end} bytes")
    if frames_before:
        check(not stopped, f"{what}: and still recording")  # read once: as the fill left it
        session.wait_for_ticks(session.ticks() + frames_before)
        stopped = session.script(MOVE, 300, 300)
    if first_kept is not None:
        check(bool(stopped) != first_kept,  # read once: by the call whose move it judges
              f"{what}: the move is {'kept' if first_kept else 'refused'}: stopped {stopped}")
    session.wait_for_ticks(session.ticks() + 20)
    stopped = session.script(MOVE, 320, 320)
    check(stopped,  # read once: by the call of that move; its handler records it at once
          f"{what}: the recording has stopped by the next move")
    session.script(MOVE, 5, 5)  # a line of 11 bytes: it would fit in what room is left
    session.wait_for_ticks(session.ticks() + 20)
    wait_for(f"{what}: the page to say the recording stopped", lambda: session.script(
        "return !document.getElementById('recording').hidden"), 60)

    path, digest = LivePage(session).save(downloads, click=False)
    data = whole_download(path, downloads)
    traced = traced_digest(trace_tool, path)
    check(traced == digest,
          f"{what}: the saved file plays in plivora-trace to the digest shown: {digest!r}, "
          f"plivora-trace's {traced!r}, {len(data)} bytes ending {data[-60:]!r}")
    os.remove(path)  # the next save may fall in the same second, under the same name
    check(data.endswith(b"\n" + SAVE_ADDS)  # read once: the file's bytes; fill_end as above
          and data[fill_end - 1:fill_end] == b"\n",
          f"{what}: the file ends in Save's digest line, and the session made is whole in it")
    kept = data[:-len(SAVE_ADDS)]
    after = lines_with_ends(kept, fill_end)
    inputs = [(line, end) for line, end in after if not is_step(line)]
    steps = sum(int(line.split()[1]) for line, _ in after if is_step(line))
    last_end = inputs[-1][1] if inputs else fill_end
    return kept, after, inputs, steps, last_end


def check_bound(site, trace_tool, downloads):
    with start_page(site) as session:
        # A move that ends at the bound exactly is kept, and the steps after it past the bound.
        what = "a move ending at the bound"
        kept, after, inputs, steps, last_end = check_case(
            session, site, trace_tool, downloads, what, MOVE_LINE, 0, True)
        check(len(inputs) == 1 and inputs[0][0].startswith("motion ") and
              last_end == LONGEST,
              f"{what}: it is the last line that is not a step, and it ends at byte {LONGEST} "
              f"exactly: {inputs}")
        check(steps >= 20 and len(kept) > LONGEST and after[-1][0].startswith("step "),
              f"{what}: the {steps} steps taken before the next move are kept past the bound, "
              f"to byte {len(kept)}")

        # One byte too long for the room left: refused, and nothing after the stop is kept.
        what = "a move a byte too long"
        kept, after, inputs, steps, last_end = check_case(
            session, site, trace_tool, downloads, what, MOVE_LINE - 1, 0, False)
        check(not after and len(kept) == LONGEST - MOVE_LINE + 1,
              f"{what}: the session ends where it stood, {MOVE_LINE - 1} bytes short of the "
              f"bound, with no line after the stop: {after[:3]}")

        # Within a step line of the bound: frames pass, then one move; the steps before it are
        # kept, and the move is kept only if its line still fits before the bound.
        what = "a move after frames, within a step line"
        # One step line of 10 to 999 steps (8 or 9 bytes) or two leave the move's line across
        # the bound; only a wait of seconds before the move writes more.
        room = 9 + MOVE_LINE - 2
        kept, after, inputs, steps, last_end = check_case(
            session, site, trace_tool, downloads, what, room, 12, None)
        check(steps >= 12 and after and is_step(after[0][0]),
              f"{what}: the {steps} steps since the session was filled are kept: {after[:4]}")
        check(last_end <= LONGEST, f"{what}: the last line that is not a step ends at byte "
                                   f"{last_end}, at or before the bound")
        if inputs:
            check(len(inputs) == 1 and inputs[0][0].startswith("motion "),
                  f"{what}: the move fitted, and is the only line kept after the steps: "
                  f"{inputs}")
        else:
            check(len(kept) + MOVE_LINE > LONGEST,
                  f"{what}: the move was refused only because its line did not fit: the "
                  f"session was {len(kept)} bytes")
        if inputs or len(kept) > LONGEST:
            print(f"note: {'the move fitted' if inputs else 'the steps alone passed the bound'}"
                  f" ({[line for line, _ in after]}): this run did not put the move's line "
                  f"across the bound")


def main():
    site_dir, trace_tool = sys.argv[1], sys.argv[2]
    with Site(site_dir) as site, tempfile.TemporaryDirectory() as downloads:
        check_bound(site, trace_tool, downloads)


if __name__ == "__main__":
    run_checks(main, check)
