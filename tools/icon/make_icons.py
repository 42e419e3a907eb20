#!/usr/bin/env python3
# KESTO's application icon: the logo tile of the editor's header strip (editor/Header.cpp,
# paintLogo), drawn as an SVG and rendered to the PNG sizes of the desktop's icon theme.
#
#     bash tools/icon/setup.sh                # rsvg-convert, optipng
#     python3 tools/icon/make_icons.py        # rewrites resources/icons/
#
# The outputs are committed; the build installs them and compiles two of them into the app
# for its window icon (cmake/Packaging.cmake).

import argparse
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "resources", "icons")

# The header's logo tile in content units, as the header paints it.
TILE = (28.0, 19.0, 34.0, 34.0)
CORNER = 9.0
FILL, OUTLINE, ACCENT = "#1f1c24", "#3a3542", "#d9b97a"
CHEVRON = ((36.0, 28.0), (45.0, 43.0), (54.0, 28.0))
CHEVRON_WIDTH = 2.6
DOT = (45.0, 27.0, 2.0)  # centre x, centre y, radius

CANVAS = 128.0           # the SVG's own units
MARGIN = 8.0             # free border around the tile, as icon themes leave it

# The icon theme's fixed sizes (hicolor/<n>x<n>/apps).
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def svg():
    x, y, w, _ = TILE
    s = (CANVAS - 2 * MARGIN) / w
    points = " ".join(f"{px:g},{py:g}" for px, py in CHEVRON)
    cx, cy, r = DOT
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- KESTO's icon: the logo tile of the header strip. Written by tools/icon/make_icons.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS:g}" height="{CANVAS:g}" viewBox="0 0 {CANVAS:g} {CANVAS:g}">
  <g transform="translate({MARGIN:g} {MARGIN:g}) scale({s:.6f}) translate({-x:g} {-y:g})">
    <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{w:g}" rx="{CORNER:g}" fill="{FILL}"/>
    <rect x="{x + 0.5:g}" y="{y + 0.5:g}" width="{w - 1:g}" height="{w - 1:g}" rx="{CORNER:g}" fill="none" stroke="{OUTLINE}" stroke-width="1"/>
    <polyline points="{points}" fill="none" stroke="{ACCENT}" stroke-width="{CHEVRON_WIDTH:g}" stroke-linecap="round" stroke-linejoin="round"/>
    <circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{ACCENT}"/>
  </g>
</svg>
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--svg-only", action="store_true", help="write the SVG to stdout and stop")
    args = parser.parse_args()
    if args.svg_only:
        print(svg(), end="")
        return

    os.makedirs(OUT, exist_ok=True)
    source = os.path.join(OUT, "kesto.svg")
    with open(source, "w", encoding="utf-8") as f:
        f.write(svg())
    for n in SIZES:
        png = os.path.join(OUT, f"kesto_{n}.png")
        subprocess.run(["rsvg-convert", "-w", str(n), "-h", str(n), "-o", png, source], check=True)
        subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", png], check=True)
        print(png)


if __name__ == "__main__":
    main()
