#!/usr/bin/env python3
"""A second reader of language files, written from the byte tables alone.

Reads the unscrambled section (class list, then the body) of a ".langdb" file
given as the first argument, of a ".langres" file with "--record", or of a
language-resource proxy written alone with "--proxy" (its id only), and prints
it as one JSON object. Any leftover or missing byte is an error (exit status 1)."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from byte_reader import Reader  # noqa: E402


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
    elif "--proxy" in sys.argv:
        out["id"] = r.i32()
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
