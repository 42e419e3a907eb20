#!/usr/bin/python3
# Draws meta.json's geometry over the skin pictures, to check by eye that it lands on the artwork.
#
#   /usr/bin/python3 tools/skin/overlay.py OUTDIR [--skin DIR] [--pedal P] [--frames rest,g00,...] [--scale 2]
#
# Writes OUTDIR/overlay_p<P>_<frame>.png for each frame (the pedal over its piece of the board,
# with knob face ellipses and their zero marks, hit circles, screen quad, LED, footswitch and hull),
# and OUTDIR/board_preview.png (the six pedals at their slots on the board, pedal 2 lifted).
import argparse
import json
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SKIN = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "skin"))
FRAMES = ["rest"] + ["g%d%d" % (r, c) for r in range(5) for c in range(5)]


def ellipse_points(c, ux, uz, q, steps=48):
    pts = []
    for i in range(steps + 1):
        t = 2.0 * math.pi * i / steps
        s, c0 = math.sin(t), math.cos(t)
        pts.append((c[0] + q * (ux[0] * s - uz[0] * c0), c[1] + q * (ux[1] * s - uz[1] * c0)))
    return pts


def draw_geometry(draw, g, offset, scale):
    def P(p):
        return ((p[0] - offset[0]) * scale, (p[1] - offset[1]) * scale)

    w = max(1, int(scale))
    for k in g["knobs"]:
        c = k["c"]
        draw.line([P(p) for p in ellipse_points(c, k["ux"], k["uz"], 1.0)], fill=(0, 255, 120, 255), width=w)
        zero = (c[0] - k["uz"][0], c[1] - k["uz"][1])
        draw.line([P(c), P(zero)], fill=(255, 40, 40, 255), width=w)
        # value 0 and value 1 ends of the 270 degree sweep
        for deg in (-135.0, 135.0):
            t = math.radians(deg)
            end = (c[0] + k["ux"][0] * math.sin(t) - k["uz"][0] * math.cos(t),
                   c[1] + k["ux"][1] * math.sin(t) - k["uz"][1] * math.cos(t))
            draw.line([P(c), P(end)], fill=(255, 200, 0, 255), width=1)
        r = k["rOuter"]
        draw.ellipse([P((c[0] - r, c[1] - r)), P((c[0] + r, c[1] + r))], outline=(0, 160, 255, 255), width=1)
        b = k["base"]
        draw.rectangle([P((b[0] - 1, b[1] - 1)), P((b[0] + 1, b[1] + 1))], fill=(255, 0, 255, 255))
    draw.line([P(p) for p in g["screen"] + [g["screen"][0]]], fill=(0, 255, 255, 255), width=w)
    bl = g["screen"][0]
    draw.ellipse([P((bl[0] - 3, bl[1] - 3)), P((bl[0] + 3, bl[1] + 3))], fill=(0, 255, 255, 255))
    led = g["led"]
    draw.ellipse([P((led[0] - 4.5, led[1] - 3.5)), P((led[0] + 4.5, led[1] + 3.5))], outline=(255, 80, 200, 255), width=w)
    fc, fr = g["fs"]["c"], g["fs"]["r"]
    draw.ellipse([P((fc[0] - fr, fc[1] - fr)), P((fc[0] + fr, fc[1] + fr))], outline=(255, 255, 0, 255), width=w)
    draw.ellipse([P((fc[0] - fr / 2, fc[1] - 0.4 * fr)), P((fc[0] + fr / 2, fc[1] + 0.4 * fr))], outline=(255, 140, 0, 255), width=1)
    hull = g["hull"]
    draw.line([P(p) for p in hull + [hull[0]]], fill=(255, 255, 255, 160), width=1)
    xs, ys = [p[0] for p in hull], [p[1] for p in hull]
    draw.rectangle([P((min(xs), min(ys))), P((max(xs), max(ys)))], outline=(255, 60, 60, 255), width=1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--skin", default=DEFAULT_SKIN)
    ap.add_argument("--pedal", type=int, default=0)
    ap.add_argument("--frames", default="rest,g22,g00,g04,g40,g44")
    ap.add_argument("--scale", type=float, default=2.0)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)

    meta = json.load(open(os.path.join(a.skin, "meta.json")))
    x0, y0, x1, y1 = meta["crop"]
    board = Image.open(os.path.join(a.skin, "board.png")).convert("RGBA")

    for name in a.frames.split(","):
        pic = Image.open(os.path.join(a.skin, "p%d_%s.png" % (a.pedal, name))).convert("RGBA")
        base = board.crop((x0, y0, x1, y1))
        base.alpha_composite(pic)
        if a.scale != 1:
            base = base.resize((int(base.width * a.scale), int(base.height * a.scale)), Image.LANCZOS)
        draw_geometry(ImageDraw.Draw(base), meta["frames"][name], (x0, y0), a.scale)
        path = os.path.join(a.out, "overlay_p%d_%s.png" % (a.pedal, name))
        base.save(path)
        print(path)

    # the six pedals on the board, pedal 2 lifted towards the upper right
    preview = board.copy()
    for slot in range(6):
        name = "g03" if slot == 2 else "rest"
        path = os.path.join(a.skin, "p%d_%s.png" % (slot, name))
        if not os.path.exists(path):
            continue
        pic = Image.open(path).convert("RGBA")
        dx = meta["slots"][slot][0]
        layer = Image.new("RGBA", preview.size)
        layer.paste(pic, (int(round(x0 + dx)), y0))
        preview.alpha_composite(layer)
    path = os.path.join(a.out, "board_preview.png")
    preview.save(path)
    print(path)


if __name__ == "__main__":
    main()
