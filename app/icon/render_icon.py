#!/usr/bin/env python3
"""Renders packaging/plivora.svg into the window's icon: a C++ header of _NET_WM_ICON data
(for each size its width, its height, then its pixels as 0xAARRGGBB, rows from the top).

The icon is drawn from the one picture the menu shows, at build time, so the two cannot drift
apart. Only what that picture uses is understood: rect (with rx, fill, stroke), circle and g
with a fill, in a viewBox; anything else stops the build with its name.

usage: render_icon.py SVG HEADER SIZE..."""
import sys
import xml.etree.ElementTree as ElementTree

SUB = 4  # samples a pixel across and down


def colour(value):
    if value in (None, "none"):
        return None
    if len(value) != 7 or value[0] != "#":
        raise SystemExit(f"render_icon: colour {value!r} is not #rrggbb")
    return tuple(int(value[k:k + 2], 16) / 255 for k in (1, 3, 5))


def in_rounded_rect(px, py, x0, y0, x1, y1, r):
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx, cy = min(max(px, x0 + r), x1 - r), min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def shapes(root):
    """(bounding box, inside(x, y), colour) in painting order, in the viewBox's units."""
    out = []

    def walk(node, fill):
        tag = node.tag.split("}")[-1]
        fill = node.get("fill", fill)
        if tag == "rect":
            x, y = float(node.get("x", 0)), float(node.get("y", 0))
            w, h = float(node.get("width")), float(node.get("height"))
            r = float(node.get("rx", 0))
            if colour(fill):
                out.append(((x, y, x + w, y + h),
                            lambda px, py, a=(x, y, x + w, y + h, r): in_rounded_rect(px, py, *a),
                            colour(fill)))
            stroke, half = colour(node.get("stroke")), float(node.get("stroke-width", 1)) / 2
            if stroke:
                outer = (x - half, y - half, x + w + half, y + h + half, r + half if r else 0)
                inner = (x + half, y + half, x + w - half, y + h - half, max(r - half, 0))
                out.append((outer[:4], lambda px, py, o=outer, i=inner:
                            in_rounded_rect(px, py, *o) and not in_rounded_rect(px, py, *i),
                            stroke))
        elif tag == "circle":
            cx, cy, r = (float(node.get(k)) for k in ("cx", "cy", "r"))
            out.append(((cx - r, cy - r, cx + r, cy + r),
                        lambda px, py, c=(cx, cy, r): (px - c[0]) ** 2 + (py - c[1]) ** 2 <= c[2] ** 2,
                        colour(fill)))
        elif tag not in ("svg", "g"):
            raise SystemExit(f"render_icon: <{tag}> is not understood")
        for child in node:
            walk(child, fill)

    walk(root, "#000000")
    return out


def render(root, size):
    view = [float(v) for v in root.get("viewBox").split()]
    scale = view[2] / size
    painted = shapes(root)
    pixels = []
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0.0
            x0, y0 = view[0] + x * scale, view[1] + y * scale
            near = [(inside, rgb) for (bx0, by0, bx1, by1), inside, rgb in painted
                    if bx0 <= x0 + scale and bx1 >= x0 and by0 <= y0 + scale and by1 >= y0]
            for sy in range(SUB):
                for sx in range(SUB):
                    px = view[0] + (x + (sx + 0.5) / SUB) * scale
                    py = view[1] + (y + (sy + 0.5) / SUB) * scale
                    sample = None
                    for inside, rgb in near:
                        if inside(px, py):
                            sample = rgb
                    if sample:
                        r, g, b, a = r + sample[0], g + sample[1], b + sample[2], a + 1
            if a:
                # Straight (not premultiplied) colour, as _NET_WM_ICON has it.
                argb = [round(255 * a / SUB ** 2)] + [round(255 * c / a) for c in (r, g, b)]
            else:
                argb = [0, 0, 0, 0]
            pixels.append(argb[0] << 24 | argb[1] << 16 | argb[2] << 8 | argb[3])
    return pixels


def main():
    svg, header, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    root = ElementTree.parse(svg).getroot()
    values = []
    for size in sizes:
        values += [size, size] + render(root, size)
    lines = ["// Made by app/icon/render_icon.py from packaging/plivora.svg; do not edit.",
             "#pragma once", "", "#include <cstdint>", "",
             "inline constexpr std::uint32_t kIconData[] = {"]
    for k in range(0, len(values), 8):
        lines.append("    " + ", ".join(f"0x{v:08x}u" for v in values[k:k + 8]) + ",")
    lines.append("};")
    with open(header, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
