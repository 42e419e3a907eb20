#!/usr/bin/python3
# Finishes one rendered picture: scales it to its final size if it was rendered smaller,
# smooths the sampling noise out of the soft shadow (away from the pedal's own edges),
# and quantises it so the whole skin stays small.
#
#   /usr/bin/python3 tools/skin/finish_png.py PICTURE [WIDTH HEIGHT]
import os
import subprocess
import sys

from PIL import Image, ImageFilter


def finish(path, size=None):
    im = Image.open(path).convert("RGBA")
    if size is not None and im.size != size:
        im = im.resize(size, Image.LANCZOS)
    r, g, b, a = im.split()
    # only where no nearly opaque pixel is close by: the shadow, not the silhouette
    far_from_body = a.filter(ImageFilter.MaxFilter(9)).point(lambda v: 255 if v < 235 else 0)
    smooth = a.filter(ImageFilter.GaussianBlur(2.5))
    a = Image.composite(smooth, a, far_from_body)
    Image.merge("RGBA", (r, g, b, a)).save(path, optimize=True)
    if os.path.exists("/usr/bin/pngquant"):
        subprocess.run(["/usr/bin/pngquant", "--force", "--skip-if-larger", "--strip", "--speed", "1",
                        "--quality", "60-90", "--output", path, path], check=False)


if __name__ == "__main__":
    size = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) >= 4 else None
    finish(sys.argv[1], size)
