"""What a desktop reads off a Plivora window to match it with its menu entry: the class that
plivora.desktop's StartupWMClass names, and the icon, which must be the menu's own picture
(packaging/plivora.svg) at each size the window offers."""
import os
import re
import subprocess
import sys
import tempfile

from .xsession import wait_for

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PARTICLE_ARGB = 0xff4d4dcc  # the picture's particles, opaque


def icons(values):
    """_NET_WM_ICON's cardinals as {size: pixels}."""
    found, k = {}, 0
    while k + 2 <= len(values):
        width, height = values[k], values[k + 1]
        found[(width, height)] = values[k + 2:k + 2 + width * height]
        k += 2 + width * height
    return found


def picture_icons():
    """The icons the build draws from the picture, drawn again here from the source."""
    with tempfile.TemporaryDirectory() as work:
        header = os.path.join(work, "icon.hpp")
        subprocess.run([sys.executable, os.path.join(SOURCE, "app", "icon", "render_icon.py"),
                        os.path.join(SOURCE, "packaging", "plivora.svg"), header, "32", "64"],
                       check=True)
        with open(header) as text:
            return icons([int(v, 16) for v in re.findall(r"0x([0-9a-f]{8})u", text.read())])


def check_identity(session, check, what):
    """The window of `session` carries WM_CLASS ("plivora", "Plivora") and the picture's icon;
    waited for, since the program sets both just after the window appears."""
    def read(name, *form):
        out = session.run("xprop", "-id", session.window, "-notype", *form, name, check=False)
        return out if "=" in out else None  # "NAME:  not found." until it is set

    wm_class = wait_for(f"{what}'s WM_CLASS", lambda: read("WM_CLASS"), timeout=60)
    check(wm_class.split("=", 1)[1].strip() == '"plivora", "Plivora"',
          f"{what}'s window has the desktop entry's class: {wm_class.strip()}")
    raw = wait_for(f"{what}'s _NET_WM_ICON", lambda: read("_NET_WM_ICON", "-f", "_NET_WM_ICON", "32c"),
                   timeout=60)
    shown = icons([int(v) for v in raw.split("=", 1)[1].split(",")])
    check(sorted(shown) == [(32, 32), (64, 64)],
          f"{what}'s window offers its icon at 32 and 64 pixels: {sorted(shown)}")
    large = shown[(64, 64)]
    corners = [large[0], large[63], large[-64], large[-1]]
    check(all(p >> 24 == 0 for p in corners) and large.count(PARTICLE_ARGB) > 300,
          f"{what}'s icon is the rounded tile with the blue liquid: "
          f"{large.count(PARTICLE_ARGB)} particle pixels, transparent corners")
    check(shown == picture_icons(),
          f"{what}'s icon is packaging/plivora.svg as the source draws it now, pixel for pixel")
