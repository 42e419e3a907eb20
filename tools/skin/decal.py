#!/usr/bin/python3
# Prints a pedal's name and knob labels into a mask the size of its top face, which the
# paint shader uses to lay the ink on the casting (Pillow fills overlapping glyph contours
# correctly, which flat text curves do not).
#
#   /usr/bin/python3 tools/skin/decal.py OUT.png '{"width": 8.6, "depth": 14.55, "ppc": 80, "items": [...]}'
# Each item: {"text", "font" (TTF path), "size" (em, cm), "x" (cm from the centre),
#             "v" (cm from the back edge, centre of the letters), "spacing", "max_width"}.
import json
import sys

from PIL import Image, ImageDraw, ImageFont


def draw_item(draw, item, ppc, width):
    size = item["size"]
    spacing = item.get("spacing", 1.0)

    def measure(font):
        extra = (spacing - 1.0) * font.size * 0.6
        return sum(font.getlength(ch) for ch in item["text"]) + extra * (len(item["text"]) - 1), extra

    font = ImageFont.truetype(item["font"], int(round(size * ppc)))
    total, extra = measure(font)
    max_width = item.get("max_width")
    if max_width and total > max_width * ppc:
        font = ImageFont.truetype(item["font"], int(font.size * max_width * ppc / total))
        total, extra = measure(font)

    # ink box of the capitals, to centre the letters themselves on (x, v)
    left, top, right, bottom = font.getbbox(item["text"], anchor="ls")
    cx = (width / 2.0 + item["x"]) * ppc
    baseline = item["v"] * ppc - (top + bottom) / 2.0
    pen = cx - total / 2.0
    for ch in item["text"]:
        draw.text((pen, baseline), ch, font=font, fill=255, anchor="ls")
        pen += font.getlength(ch) + extra


def main():
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    ppc = spec["ppc"]
    im = Image.new("L", (int(round(spec["width"] * ppc)), int(round(spec["depth"] * ppc))), 0)
    draw = ImageDraw.Draw(im)
    for item in spec["items"]:
        draw_item(draw, item, ppc, spec["width"])
    im.save(out)


if __name__ == "__main__":
    main()
