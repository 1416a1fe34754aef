"""The liquid as a picture shows it, for the window's and the page's checks alike: where the
view draws a point, the surface, the liquid at rest, and what a left or right drag does. The
checks take the test's `check`; every measurement waits until the picture is still."""
from .xsession import PARTICLE, wait_until_still


def world_to_pixel(wx, wy, width=500, height=500):
    """Where the fixed view (x -50..50, y 0..150) draws a world point."""
    return round((wx + 50) / 100 * width), round(height - wy / 150 * height)


def surface_row(image, x0, x1):
    """The highest row across [x0, x1) that is at least a quarter particle pixels."""
    for y in range(image.height):
        if image.count(PARTICLE, box=(x0, y, x1, y + 1)) >= (x1 - x0) // 4:
            return y
    return None


def settled(session, what):
    """The liquid at rest: its pixel count, centre and the amount above the lower third no
    longer drift."""
    def measure(image):
        n, cx, cy = image.summary(PARTICLE)
        upper = image.summary(PARTICLE, box=(0, 0, image.width, image.height * 3 // 5))[0]
        return (n, cx, cy, upper)
    image, _ = wait_until_still(session, what, measure, tolerance=(60, 1.5, 1.5, 60))
    return image


def lifted_body(session, surface, what):
    """Waits, button held, until what is lifted above the surface has stopped changing; returns
    the last picture and the lifted body's mean pixel count and centre."""
    def measure(image):
        return image.summary(PARTICLE, box=(0, 0, image.width, surface - 10))
    return wait_until_still(session, what, measure, tolerance=(150, 2.0, 2.0))


def check_gathers(check, session, before_shot, cursor, surface, radius, minimum, png, what,
                  press_only=False):
    """A left press at `cursor`, above the surface, gathers far more particle pixels within
    `radius` of it than were there, and the gathered body, once it is still, is centred on the
    cursor across. A drag whose force centre missed the cursor gathers the body elsewhere: a
    mapping off by a factor, or one that ignores the window's size, puts it 60 pixels away or
    more. With `press_only` the button goes down without any motion: the force centre must be
    where the last drag left the pointer."""
    before = before_shot.count(PARTICLE, centre=cursor, radius=radius)
    if press_only:
        session.run("xdotool", "mousedown", "1")
    else:
        session.hold(1, *cursor)
    held, (count, cx, _) = lifted_body(session, surface, f"the liquid gathered by {what}")
    if png:
        session.screenshot(png)
    session.release(1)
    gathered = held.count(PARTICLE, centre=cursor, radius=radius)
    check(gathered > max(10 * before, minimum),
          f"{what} gathers particles under the cursor: {before} -> {gathered} pixels")
    check(count > minimum and abs(cx - cursor[0]) < 15,
          f"{what}: the gathered liquid is centred under the cursor at x {cursor[0]}: "
          f"{count:.0f} pixels about x {cx:.1f}")


def check_hole(check, session, png, what, shot=None):
    """Once the liquid has settled, a right drag inside it opens a hole under the cursor.
    `shot` is a picture of the liquid just found settled, so that it is not waited for again."""
    if shot is None:
        shot = settled(session, f"the liquid before the {what}")
    surface = surface_row(shot, 150, 450)
    cursor = (150, (surface + 500) // 2)
    before = shot.count(PARTICLE, centre=cursor, radius=12)
    session.hold(3, *cursor)

    def hole(image):
        return (image.count(PARTICLE, centre=cursor, radius=12),)
    _, (inside,) = wait_until_still(session, f"the hole under a {what}", hole, (20,))
    session.screenshot(png)
    session.release(3)
    check(before > 100 and inside < 0.25 * before,
          f"{what} opens a hole under the cursor: {before} -> {inside:.0f} pixels")
