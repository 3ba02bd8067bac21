#!/usr/bin/env python3
"""A second reader of ".aud" files, written from the byte tables alone.

Reads the unscrambled section of an ".aud" file (class list, then the body) given as
the only argument and prints it as "key value" lines. The class list must be the one the
member tables spell (an audio data, its streaming parameters a structure), each class
with the version CRC of its members' names and declared types; the body must be the
declared members and the eight format fields (the Ogg stream after them is not read).
Anything else is an error (exit status 1)."""
import json
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from byte_reader import Reader  # noqa: E402

# Name, whether its members sit in length blocks, and its serialised members
# (name, declared type), in member order.
CLASSES = [
    ("class AudioData", True, [
        ("mFilename", "class String"),
        ("mLength", "float"),
        ("mbStreamed", "bool"),
        ("mDataFormat", "int"),
        ("mBytesPerSecond", "int"),
        ("mDSBufferBytes", "int"),
        ("mStreamInfo", "struct AudioData::Streamed"),
    ]),
    ("struct AudioData::Streamed", True, [
        ("mStreamRegionSize", "int"),
        ("mStreamBufferSecs", "float"),
    ]),
]


def version_crc(blocked, members):
    crc = zlib.crc32((0xFFFF if blocked else 0).to_bytes(4, "little"))
    for name, declared in members:
        crc = zlib.crc32(declared.encode("latin-1"), zlib.crc32(name.encode("latin-1"), crc))
    return crc


def main():
    r = Reader(open(sys.argv[1], "rb").read())
    listed = {}
    for _ in range(r.u32()):
        name = r.take(r.u32()).decode("latin-1")
        listed[name] = r.u32()
    for name, blocked, members in CLASSES:
        if name not in listed:
            raise ValueError("class list lacks %r (has %s)" % (name, sorted(listed)))
        if listed[name] != version_crc(blocked, members):
            raise ValueError("version CRC of %r is %08X, its members give %08X"
                             % (name, listed[name], version_crc(blocked, members)))
    if len(listed) != len(CLASSES):
        raise ValueError("class list %s" % sorted(listed))
    out = {"class_" + name.replace(" ", "_"): "%08X" % crc for name, crc in listed.items()}
    out["filename"] = r.blocked_string()
    out["length"] = r.f32()
    out["streamed"] = r.boolean()
    out["data_format"] = r.i32()
    out["bytes_per_second"] = r.i32()
    out["ds_buffer_bytes"] = r.i32()
    streamed = r.block()
    out["stream_region_size"] = streamed.i32()
    out["stream_buffer_secs"] = streamed.f32()
    streamed.done()
    u16 = lambda: int.from_bytes(r.take(2), "little")  # noqa: E731
    for name, field in (("channels", u16), ("bits", u16), ("rate", r.u32), ("format_bytes_per_second", r.u32),
                        ("block_align", u16), ("tag", u16), ("buffer_flags", r.u32), ("buffer_bytes", r.u32)):
        out[name] = field()
    # The Ogg stream the maker appends follows; its bytes are not the serialiser's.
    out["format_end"] = r.at
    for key, value in out.items():
        print(key, json.dumps(value))


if __name__ == "__main__":
    try:
        main()
    except ValueError as e:
        print("aud_reader: %s" % e, file=sys.stderr)
        sys.exit(1)
