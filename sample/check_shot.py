#!/usr/bin/env python3
"""Reads the sample's screenshot (an uncompressed BMP) on its own, without the
engine, and checks it.

    check_shot.py <shot.bmp> <width> <height> [--cube] [--png <out.png>]

Checks the picture's size; with --cube also that the cube shows: the middle of
the picture, where the camera looks at the cube, holds enough pixels that differ
from the background (the colour of the four corners, which must agree). --png
writes the picture as a PNG for viewing. Prints what it found; exits 1 when a
check fails, 2 when the file is no BMP it can read.
"""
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
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, want_w, want_h = argv[1], int(argv[2]), int(argv[3])
    cube = "--cube" in argv
    try:
        width, height, pixels = read_bmp(path)
    except (OSError, ValueError) as e:
        print("%s: %s" % (path, e))
        return 2
    if "--png" in argv:
        write_png(argv[argv.index("--png") + 1], width, height, pixels)
    failed = False
    print("size %dx%d" % (width, height))
    if (width, height) != (want_w, want_h):
        print("FAIL: expected %dx%d" % (want_w, want_h))
        return 1
    corners = {pixels[0][0], pixels[0][-1], pixels[-1][0], pixels[-1][-1]}
    background = pixels[0][0]
    print("background %d %d %d" % background)
    # The middle third of the picture each way.
    middle = [p for row in pixels[height // 3:2 * height // 3] for p in row[width // 3:2 * width // 3]]
    differing = sum(1 for p in middle if max(abs(a - b) for a, b in zip(p, background)) > 8)
    share = differing / len(middle)
    print("middle pixels unlike the background: %.1f%%" % (100 * share))
    if cube:
        if len(corners) != 1:
            print("FAIL: the corners disagree on the background: %s" % sorted(corners))
            failed = True
        if share < 0.05:
            print("FAIL: no cube in the middle of the picture")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
