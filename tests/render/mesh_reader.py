#!/usr/bin/env python3
"""A second reader of mesh files, written from the byte tables alone.

Reads the unscrambled section of a mesh file (class list, then the body) given
as the first argument and prints what it holds one "path value" line a leaf. Any leftover or missing
byte is an error (exit status 1)."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from byte_reader import Reader  # noqa: E402


def blocked(r, read):
    b = r.block()
    value = read(b)
    b.done()
    return value


def box(r):
    return [r.f32() for _ in range(6)]


def colour(r):
    return [r.f32() for _ in range(4)]


def triangle_set(r):
    s = {}
    s["vertex_shader_member"] = blocked(r, Reader.string)
    s["pixel_shader_member"] = blocked(r, Reader.string)
    for name in ("palette", "format", "min", "max", "start", "primitives"):
        s[name] = r.i32()
    s["group"] = blocked(r, Reader.string)
    s["box"] = box(r)
    for name in ("diffuse", "detail", "light", "bump"):
        s[name] = blocked(r, Reader.string)
    s["has_pixel_shader"] = r.boolean()
    s["strips"] = blocked(r, lambda b: [b.i32() for _ in range(b.u32())])
    s["total"] = r.i32()
    s["double_sided"] = r.boolean()
    s["bump_specular"] = r.boolean()
    s["bump_height"] = r.f32()
    s["env"] = blocked(r, Reader.string)
    s["eccentricity"] = r.f32()
    # Colours, like boxes and vectors, are value types stored without a block.
    s["specular"] = colour(r)
    s["ambient"] = colour(r)
    s["self_illuminated"] = r.boolean()
    s["alpha_mode"] = r.i32()
    s["reflectivity"] = r.f32()
    s["vertex_shader"] = r.string()
    if s["has_pixel_shader"]:
        s["pixel_shader"] = r.string()
    return s


def palettes(r):
    out = []
    for _ in range(r.u32()):
        entries = []
        for _ in range(r.u32()):
            entries.append([blocked(r, Reader.string), r.i32()])
        out.append(entries)
    return out


def vertex_buffer(r):
    v = {"locked": r.boolean(), "count": r.i32(), "size": r.i32(), "type": r.i32(), "compressed": r.boolean()}
    packed = v["compressed"] and v["type"] in (2, 4)
    data = r.take(2 * v["count"] if packed else v["count"] * v["size"])
    if v["type"] == 6 and not packed:
        v["floats"] = list(struct.unpack("<%df" % v["count"], data))
    return v


def index_buffer(r):
    b = {"locked": r.boolean(), "format": r.i32(), "count": r.i32(), "byte_size": r.i32()}
    code = "H" if b["byte_size"] == 2 else "I"
    b["indices"] = list(struct.unpack("<%d%s" % (b["count"], code), r.take(b["byte_size"] * b["count"])))
    return b


def mesh(r):
    m = {"name": blocked(r, Reader.string), "deformable": r.boolean(), "dont_strip": r.boolean(), "box": box(r)}
    m["sets"] = blocked(r, lambda b: [triangle_set(b) for _ in range(b.u32())])
    m["palettes"] = blocked(r, palettes)
    for name in ("lightmaps", "low_quality", "alpha_support", "has_alpha"):
        m[name] = r.boolean()
    m["index_buffer"] = index_buffer(r) if r.boolean() else None
    streams = {}
    for slot in range(10 if m["alpha_support"] else 9):
        if r.boolean():
            streams[str(slot)] = vertex_buffer(r)
    m["streams"] = streams
    return m


def main():
    r = Reader(open(sys.argv[1], "rb").read())
    classes = []
    for _ in range(r.u32()):
        name = r.string()
        classes.append([name, r.u32()])
    out = mesh(r)
    r.done()
    out["classes"] = [c[0] for c in classes]
    for key, value in flatten("", out):
        print(key, value)


def flatten(prefix, value):
    """One "path value" line a leaf (JSON for leaves), paths joined by dots."""
    if isinstance(value, dict):
        for k, v in value.items():
            yield from flatten(prefix + k + ".", v)
    elif isinstance(value, list) and value and isinstance(value[0], (dict, list)):
        yield prefix + "size", len(value)
        for i, v in enumerate(value):
            yield from flatten(prefix + str(i) + ".", v)
    else:
        yield prefix[:-1], json.dumps(value)


if __name__ == "__main__":
    try:
        main()
    except ValueError as e:
        print("mesh_reader: %s" % e, file=sys.stderr)
        sys.exit(1)
