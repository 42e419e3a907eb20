#!/usr/bin/env python3
"""Compares two folders of editor screenshots (build/shots) pixel for pixel.

Usage: scripts/compare-shots.py BEFORE_DIR AFTER_DIR [NAME ...]
Every PNG of BEFORE_DIR (or only the names given) is decoded in both folders and compared;
for each picture the script prints "same" or how many pixels differ and where. It exits with
1 when any picture differs or is missing. The editor tests write the shots; run the same tests
before and after a change to check that it moved no pixel.
"""
import os
import struct
import sys
import zlib


def decode_png(path):
    """Width, height and the unfiltered rows of an 8-bit, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if depth != 8 or interlace != 0:
        raise ValueError(path + ": only 8-bit non-interlaced pictures are read")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(before, after):
    w0, h0, c0, rows0 = decode_png(before)
    w1, h1, c1, rows1 = decode_png(after)
    if (w0, h0, c0) != (w1, h1, c1):
        return "size or format differs: %dx%dx%d vs %dx%dx%d" % (w0, h0, c0, w1, h1, c1)
    differing, box = 0, None
    for y in range(h0):
        if rows0[y] == rows1[y]:
            continue
        for x in range(w0):
            if rows0[y][x * c0:(x + 1) * c0] != rows1[y][x * c0:(x + 1) * c0]:
                differing += 1
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    if differing == 0:
        return None
    return "%d pixels differ, within x %d..%d, y %d..%d" % (differing, box[0], box[2], box[1], box[3])


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 2
    before, after = argv[1], argv[2]
    names = argv[3:] or sorted(n for n in os.listdir(before) if n.endswith(".png"))
    failed = False
    for name in names:
        other = os.path.join(after, name)
        if not os.path.exists(other):
            print("%s: missing in %s" % (name, after))
            failed = True
            continue
        result = compare(os.path.join(before, name), other)
        print("%s: %s" % (name, result or "same"))
        failed = failed or result is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
