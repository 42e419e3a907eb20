#!/usr/bin/python3
# Finishes one rendered picture: scales it to its final size if it was rendered smaller,
# smooths the sampling noise out of the soft shadow (away from the pedal's own edges),
# fades that shadow out towards the picture's border (so no seam shows where the crop
# cuts it off on the board) and quantises it so the whole skin stays small.
#
#   /usr/bin/python3 tools/skin/finish_png.py PICTURE [WIDTH HEIGHT]
import os
import subprocess
import sys

from PIL import Image, ImageChops, ImageFilter

FADE = 36  # pixels over which the shadow fades out at the border


def border_fade(size):
    """255 inside, falling smoothly to 0 at the picture's edges."""
    w, h = size

    def ramp(d):
        t = min(1.0, max(0.0, d / FADE))
        return t * t * (3.0 - 2.0 * t)

    xs = [ramp(min(x + 0.5, w - x - 0.5)) for x in range(w)]
    ys = [ramp(min(y + 0.5, h - y - 0.5)) for y in range(h)]
    fade = Image.new("L", size)
    fade.putdata([int(round(255 * fx * fy)) for fy in ys for fx in xs])
    return fade


def finish(path, size=None):
    im = Image.open(path).convert("RGBA")
    if size is not None and im.size != size:
        im = im.resize(size, Image.LANCZOS)
    r, g, b, a = im.split()
    # only where no nearly opaque pixel is close by: the shadow, not the silhouette
    far_from_body = a.filter(ImageFilter.MaxFilter(9)).point(lambda v: 255 if v < 235 else 0)
    a = Image.composite(a.filter(ImageFilter.GaussianBlur(2.5)), a, far_from_body)
    # everything but the pedal's solid body fades out at the border
    not_body = a.point(lambda v: 255 if v < 235 else 0)
    a = Image.composite(ImageChops.multiply(a, border_fade(im.size)), a, not_body)
    Image.merge("RGBA", (r, g, b, a)).save(path, optimize=True)
    if os.path.exists("/usr/bin/pngquant"):
        subprocess.run(["/usr/bin/pngquant", "--force", "--skip-if-larger", "--strip", "--speed", "1",
                        "--quality", "50-80", "--output", path, path], check=False)
        snap_opaque(path)


def snap_opaque(path):
    """Quantising can leave the solid body a touch see-through (palette alpha 240..254):
    make those palette entries opaque again."""
    im = Image.open(path)
    trns = im.info.get("transparency")
    if im.mode != "P" or not isinstance(trns, bytes):
        return
    fixed = bytes(255 if v >= 240 else v for v in trns)
    if fixed != trns:
        im.save(path, optimize=True, transparency=fixed)


if __name__ == "__main__":
    size = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) >= 4 else None
    finish(sys.argv[1], size)
