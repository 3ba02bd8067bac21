#!/usr/bin/env python3
"""Reads the sample's screenshot (an uncompressed BMP) on its own, without the
engine, and checks it.

    check_shot.py <shot.bmp> <width> <height> [--cube] [--caption] [--subtitle] [--at <x> <y>]
                  [--golden <golden.png>] [--png <out.png>]

Checks the picture's size; with --cube also that the cube shows: the middle of
the picture, where the camera looks at the cube, holds enough pixels that stand
out from the backdrop (the dark sky, the colour of the two top corners, which
must agree, and the grey ground under it: any dim grey pixel); with --caption
that the band under the cube, where its caption stands, holds some; with
--subtitle that the band under the caption, where the spoken line's subtitle
stands, holds some.
with --at that the cube stands at that client point (where a click sent it): the
square of 40 pixels just above the point, where its front face rises from the
floor, holds mostly such pixels.
--golden compares the picture with a PNG of the same size (every channel within
2 on all but 0.5 % of the pixels, as software rendering varies a little with the
CPU and Mesa's version); with VQ_UPDATE_GOLDENS=1 it writes the golden instead,
for a person to look at before committing. --png writes the picture as a PNG.
Prints what it found; exits 1 when a check fails, 2 when a file cannot be read.
"""
import argparse
import os
import struct
import sys
import zlib


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if planes != 1 or bits not in (24, 32) or compression not in (0, 3) or width <= 0 or height == 0:
        raise ValueError("unsupported BMP: %d bits, compression %d" % (bits, compression))
    step = bits // 8
    pitch = (width * step + 3) & ~3
    rows = abs(height)
    if offset + pitch * rows > len(data):
        raise ValueError("BMP cut short")
    pixels = []
    for y in range(rows):
        # Bottom-up unless the height is negative.
        source = rows - 1 - y if height > 0 else y
        start = offset + source * pitch
        row = data[start:start + width * step]
        pixels.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, len(row), step)])
    return width, rows, pixels


def write_png(path, width, height, pixels):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def read_png(path):
    """An 8-bit RGB PNG without interlacing, as write_png makes them (any row filter)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if not header or header[2:5] != (8, 2, 0) or header[6] != 0:
        raise ValueError("not an 8-bit RGB PNG without interlacing")
    width, height = header[0], header[1]
    raw = zlib.decompress(idat)
    stride = 3 * width
    pixels, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        pixels.append([tuple(row[i:i + 3]) for i in range(0, stride, 3)])
        previous = row
    return width, height, pixels


def stands_out(p, background):
    """Whether a pixel is neither the sky's colour nor the ground's dim grey (its
    channels within 30 of each other, none over 140)."""
    if max(abs(a - b) for a, b in zip(p, background)) <= 8:
        return False
    return max(p) - min(p) >= 30 or max(p) >= 140


def share_unlike(pixels, background, top, bottom, left, right):
    """The share of the pixels in the rectangle that stand out from the backdrop."""
    area = [p for row in pixels[top:bottom] for p in row[left:right]]
    return sum(1 for p in area if stands_out(p, background)) / max(len(area), 1)


def main():
    parser = argparse.ArgumentParser(description="Checks the sample's screenshot.")
    parser.add_argument("shot")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("--cube", action="store_true")
    parser.add_argument("--caption", action="store_true")
    parser.add_argument("--subtitle", action="store_true")
    parser.add_argument("--at", nargs=2, type=int, metavar=("X", "Y"))
    parser.add_argument("--golden")
    parser.add_argument("--png")
    args = parser.parse_args()
    try:
        width, height, pixels = read_bmp(args.shot)
    except (OSError, ValueError) as e:
        print("%s: %s" % (args.shot, e))
        return 2
    if args.png:
        write_png(args.png, width, height, pixels)
    print("size %dx%d" % (width, height))
    if (width, height) != (args.width, args.height):
        print("FAIL: expected %dx%d" % (args.width, args.height))
        return 1
    failed = False
    # The sky: the ground fills the bottom corners.
    corners = {pixels[0][0], pixels[0][-1]}
    background = pixels[0][0]
    # The cube fills the middle third each way; its caption stands in the band
    # from 82 % to 95 % of the height, across the middle half.
    cube = share_unlike(pixels, background, height // 3, 2 * height // 3, width // 3, 2 * width // 3)
    caption = share_unlike(pixels, background, height * 82 // 100, height * 95 // 100, width // 4, 3 * width // 4)
    # The subtitle's band, under the caption: from 94 % to 99 % of the height.
    subtitle = share_unlike(pixels, background, height * 94 // 100, height * 99 // 100, width // 4, 3 * width // 4)
    print("background %d %d %d; standing out: %.1f%% of the middle, %.1f%% of the caption's band, "
          "%.1f%% of the subtitle's" % (background + (100 * cube, 100 * caption, 100 * subtitle)))
    if (args.cube or args.caption) and len(corners) != 1:
        print("FAIL: the top corners disagree on the sky: %s" % sorted(corners))
        failed = True
    if args.cube and cube < 0.05:
        print("FAIL: no cube in the middle of the picture")
        failed = True
    if args.caption and caption < 0.005:
        print("FAIL: no caption under the cube")
        failed = True
    if args.subtitle and subtitle < 0.005:
        print("FAIL: no subtitle under the caption")
        failed = True
    if args.at:
        x, y = args.at
        there = share_unlike(pixels, background, max(y - 40, 0), y, max(x - 20, 0), x + 20)
        print("standing out: %.1f%% above %d,%d" % (100 * there, x, y))
        if len(corners) != 1 or there < 0.8:
            print("FAIL: no cube standing at %d,%d" % (x, y))
            failed = True
    if args.golden:
        if os.environ.get("VQ_UPDATE_GOLDENS") == "1":
            write_png(args.golden, width, height, pixels)
            print("wrote the golden %s" % args.golden)
        else:
            try:
                gw, gh, golden = read_png(args.golden)
            except (OSError, ValueError, zlib.error) as e:
                print("%s: %s" % (args.golden, e))
                return 2
            if (gw, gh) != (width, height):
                print("FAIL: the golden is %dx%d" % (gw, gh))
                return 1
            off = sum(1 for row, grow in zip(pixels, golden) for p, g in zip(row, grow)
                      if max(abs(a - b) for a, b in zip(p, g)) > 2)
            print("unlike the golden: %d of %d pixels" % (off, width * height))
            if off > width * height * 0.005:
                print("FAIL: the picture does not match the golden %s" % args.golden)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
