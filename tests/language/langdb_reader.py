#!/usr/bin/env python3
"""A second reader of language files, written from the byte tables alone.

Reads the unscrambled section (class list, then the body) of a ".langdb" file
given as the first argument, or of a ".langres" file with "--record", and prints
it as one JSON object. Any leftover or missing byte is an error (exit status 1)."""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("past the end at %d" % self.at)
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def boolean(self):
        b = self.take(1)
        if b not in (b"0", b"1"):
            raise ValueError("bool byte %r at %d" % (b, self.at - 1))
        return b == b"1"

    def blocked_string(self):
        """A string in a length block: block length (8 + n), n, n bytes."""
        length, n = self.u32(), self.u32()
        if length != 8 + n:
            raise ValueError("string block %d for %d bytes" % (length, n))
        return self.take(n).decode("latin-1")

    def done(self):
        if self.at != len(self.data):
            raise ValueError("%d bytes left" % (len(self.data) - self.at))


def record(r):
    rec = {"id": r.i32()}
    for name in ("prefix", "text", "animation", "voice"):
        rec[name] = r.blocked_string()
    for name in ("shared", "allow_sharing", "no_anim"):
        rec[name] = r.boolean()
    rec["flags"] = r.u32()
    return rec


def main():
    r = Reader(open(sys.argv[-1], "rb").read())
    classes = []
    for _ in range(r.u32()):
        classes.append(r.take(r.u32()).decode("latin-1"))
        r.u32()
    body_at = r.at
    out = {"classes": classes}
    if "--record" in sys.argv:
        out["record"] = record(r)
    else:
        length = r.u32()
        if length != len(r.data) - body_at:
            raise ValueError("block length %d of %d bytes" % (length, len(r.data) - body_at))
        out["records"] = [[r.i32(), record(r)] for _ in range(r.u32())]
    out["body"] = r.data[body_at:].hex()
    r.done()
    print(json.dumps(out))


if __name__ == "__main__":
    try:
        main()
    except ValueError as e:
        print("langdb_reader: %s" % e, file=sys.stderr)
        sys.exit(1)
