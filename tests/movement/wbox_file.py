#!/usr/bin/env python3
"""A second reader and writer of walk-box (".wbox") files, written from the byte tables alone.

  wbox_file.py read SECTION    prints what the unscrambled section (class list, then
                               the body) holds, one "path value" line a leaf
  wbox_file.py l-of-quads OUT  writes a plain file holding only quads: three unit
                               quads in x/z forming an L, (0,0)-(1,1), (1,0)-(2,1),
                               (1,1)-(2,2), over the vertices (i, j) at index j * 3 + i

Any leftover or missing byte is an error (exit status 1). The engine never writes
quads (it turns them into triangles first), so only this writer makes such files."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from byte_reader import Reader  # noqa: E402

PLAIN_TAG = b"NIBM"

# Each class of the file with whether its values sit in a length block, and its
# stored members (name, declared type); the flags of an edge are not stored.
CLASSES = [
    ("class WalkBoxes", True, [("mName", "class String"),
                               ("mTris", "class DCArray<class WalkBoxes::Tri>"),
                               ("mVerts", "class DCArray<class WalkBoxes::Vert>"),
                               ("mNormals", "class DCArray<class Vector3>"),
                               ("mQuads", "class DCArray<class WalkBoxes::Quad>")]),
    ("class WalkBoxes::Tri", True, [("mFlags", "class Flags"), ("mNormal", "int"), ("mQuadBuddy", "int"),
                                    ("mMaxRadius", "float"), ("mVerts", "class SArray<int,3>"),
                                    ("mEdgeInfo", "class SArray<class WalkBoxes::Edge,3>"),
                                    ("mVertOffsets", "class SArray<int,3>"),
                                    ("mVertScales", "class SArray<float,3>")]),
    ("class Flags", False, [("mFlags", "int")]),
    ("class WalkBoxes::Edge", True, [("mV1", "int"), ("mV2", "int"), ("mEdgeDest", "int"),
                                     ("mEdgeDestEdge", "int"), ("mEdgeDir", "int"), ("mMaxRadius", "float")]),
    ("class WalkBoxes::Vert", True, [("mFlags", "class Flags"), ("mPos", "class Vector3")]),
    ("class WalkBoxes::Quad", True, [("mVerts", "class SArray<int,4>")]),
]


def version_crc(blocked, members):
    """CRC-32 of the blocked word, then every member's name and declared type."""
    crc = zlib.crc32(struct.pack("<I", 0xFFFF if blocked else 0))
    for name, declared in members:
        crc = zlib.crc32(declared.encode(), zlib.crc32(name.encode(), crc))
    return crc


# ---- reading ----

def vector(r):
    return [r.f32() for _ in range(3)]


def array(r, read_element):
    """A container member: a length block holding the count, then the elements."""
    b = r.block()
    out = [read_element(b) for _ in range(b.u32())]
    b.done()
    return out


def fixed(r, n, read_element):
    """A fixed-size array member: a length block holding its n elements."""
    b = r.block()
    out = [read_element(b) for _ in range(n)]
    b.done()
    return out


def edge(r):
    return {"v1": r.i32(), "v2": r.i32(), "dest": r.i32(), "dest_edge": r.i32(), "dir": r.i32(),
            "max_radius": r.f32()}


def tri(r):
    return {"flags": r.u32(), "normal": r.i32(), "quad_buddy": r.i32(), "max_radius": r.f32(),
            "verts": fixed(r, 3, Reader.i32), "edges": fixed(r, 3, edge),
            "offsets": fixed(r, 3, Reader.i32), "scales": fixed(r, 3, Reader.f32)}


def read_section(data):
    r = Reader(data)
    known = {name: version_crc(blocked, members) for name, blocked, members in CLASSES}
    for _ in range(r.u32()):
        name, crc = r.string(), r.u32()
        if known.get(name, crc) != crc:
            raise ValueError("%s stored with version %08x, not %08x" % (name, crc, known[name]))
    name = r.block()
    boxes = {"name": name.string()}
    name.done()
    boxes["tris"] = array(r, tri)
    boxes["verts"] = array(r, lambda b: {"flags": b.u32(), "pos": vector(b)})
    boxes["normals"] = array(r, vector)
    boxes["quads"] = array(r, lambda b: fixed(b, 4, Reader.i32))
    r.done()
    return boxes


def number(v):
    return ("%.6g" % v) if isinstance(v, float) else str(v)


def leaves(prefix, value):
    if isinstance(value, dict):
        for key, v in value.items():
            yield from leaves(prefix + "." + key if prefix else key, v)
    elif isinstance(value, list) and value and isinstance(value[0], (dict, list)):
        yield prefix + ".count", str(len(value))
        for i, v in enumerate(value):
            yield from leaves("%s.%d" % (prefix, i), v)
    elif isinstance(value, list):
        yield prefix, " ".join(number(v) for v in value) if value else "-"
    else:
        yield prefix, number(value)


# ---- writing ----

class Writer:
    def __init__(self):
        self.out = bytearray()

    def u32(self, v):
        self.out += struct.pack("<I", v)

    def i32(self, v):
        self.out += struct.pack("<i", v)

    def f32(self, v):
        self.out += struct.pack("<f", v)

    def string(self, s):
        self.u32(len(s))
        self.out += s.encode("latin-1")

    def block(self, fill):
        """A length block: the length counts its own four bytes."""
        at = len(self.out)
        self.u32(0)
        fill()
        self.out[at:at + 4] = struct.pack("<I", len(self.out) - at)

    def array(self, elements, write_element):
        def fill():
            self.u32(len(elements))
            for e in elements:
                write_element(e)
        self.block(fill)


def write_file(name, verts, quads):
    """A plain file of walk boxes with no triangles and no normals: `verts` are
    positions, `quads` four vertex indices each."""
    w = Writer()
    w.u32(len(CLASSES))
    for class_name, blocked, members in CLASSES:
        w.string(class_name)
        w.u32(version_crc(blocked, members))
    w.block(lambda: w.string(name))
    w.array([], None)

    def vert(pos):
        w.u32(0)
        for c in pos:
            w.f32(c)
    w.array(verts, vert)
    w.array([], None)
    w.array(quads, lambda q: w.block(lambda: [w.i32(v) for v in q]))
    return PLAIN_TAG + bytes(w.out)


def l_of_quads():
    verts = [(float(i), 0.0, float(j)) for j in range(3) for i in range(3)]
    quads = [[j * 3 + i, j * 3 + i + 1, (j + 1) * 3 + i, (j + 1) * 3 + i + 1] for i, j in ((0, 0), (1, 0), (1, 1))]
    return verts, quads


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        for key, value in leaves("", read_section(open(path, "rb").read())):
            print(key, value)
    elif command == "l-of-quads":
        data = write_file("l.wbox", *l_of_quads())
        with open(path, "wb") as f:
            f.write(data)
    else:
        raise ValueError("unknown command %r" % command)


if __name__ == "__main__":
    try:
        main()
    except (ValueError, IndexError, OSError) as e:
        print("wbox_file: %s" % e, file=sys.stderr)
        sys.exit(1)
