"""The little-endian field reader the outside checkers of the engine's files share.

Each checker is a second reader written from the byte tables alone; this holds only
the field primitives, never a layout."""
import struct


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

    def f32(self):
        return struct.unpack("<f", self.take(4))[0]

    def boolean(self):
        b = self.take(1)
        if b not in (b"0", b"1"):
            raise ValueError("bool byte %r at %d" % (b, self.at - 1))
        return b == b"1"

    def string(self):
        return self.take(self.u32()).decode("latin-1")

    def blocked_string(self):
        """A string in a length block: block length (8 + n), n, n bytes."""
        length, n = self.u32(), self.u32()
        if length != 8 + n:
            raise ValueError("string block %d for %d bytes" % (length, n))
        return self.take(n).decode("latin-1")

    def block(self):
        """A length block: the length counts its own four bytes."""
        length = self.u32()
        if length < 4:
            raise ValueError("block length %d" % length)
        return type(self)(self.take(length - 4))

    def done(self):
        if self.at != len(self.data):
            raise ValueError("%d bytes left" % (len(self.data) - self.at))
