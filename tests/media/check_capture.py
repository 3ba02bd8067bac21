#!/usr/bin/python3
"""Checks a headless mix capture (16-bit stereo WAV at 44,100 Hz) from outside the
engine, with numpy.

  check_capture.py segments <wav> <raw> <gain> <out:src:len>...
      The capture is the mono 16-bit samples of <raw> times <gain>, each piece
      <len> frames of them from frame <src> placed at frame <out> (pieces add up),
      and silence elsewhere: on both sides, within a unit for each piece and one more
      (the mix rounds each sound down). A piece <out:src:len:fade> fades out: its
      frame i is scaled by (len - i) / len, as a stopped sound's last frames are; one
      <out:src:len:rise> ramps in: its frame i is scaled by (i + 1) / len, as the first
      frames of a sound begun part-way are.
  check_capture.py ratio <wav> <a0> <a1> <b0> <b1> <db> <tolerance>
      The RMS of frames [b0, b1) is <db> decibels from that of [a0, a1).
Exits 1 with the reason when the check fails.
"""
import sys

import numpy as np


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:16] != b"WAVEfmt ":
        sys.exit(f"{path}: no WAV file")
    channels, rate = np.frombuffer(data, "<u2", 1, 22)[0], np.frombuffer(data, "<u4", 1, 24)[0]
    if channels != 2 or rate != 44100 or data[36:40] != b"data":
        sys.exit(f"{path}: not 44,100 Hz stereo")
    size = int(np.frombuffer(data, "<u4", 1, 40)[0])
    return np.frombuffer(data, "<i2", size // 2, 44).reshape(-1, 2).astype(np.int64)


def segments(wav, raw, gain, pieces):
    mix = read_wav(wav)
    source = np.fromfile(raw, "<i2").astype(np.float64)
    expected = np.zeros(len(mix))
    for piece in pieces:
        fields = piece.split(":")
        out, src, length = (int(v) for v in fields[:3])
        end = min(out + length, len(mix))
        ramp = 1.0
        if fields[3:] == ["fade"]:
            ramp = (length - np.arange(end - out)) / length
        elif fields[3:] == ["rise"]:
            ramp = (np.arange(end - out) + 1) / length
        expected[out:end] += source[src:src + end - out] * gain * ramp
    for side in (0, 1):
        worst = np.max(np.abs(mix[:, side] - expected)) if len(mix) else 0
        if worst > 1 + len(pieces):
            at = int(np.argmax(np.abs(mix[:, side] - expected)))
            sys.exit(f"side {side}: frame {at} is {mix[at, side]}, expected {expected[at]:.1f}")


def ratio(wav, a0, a1, b0, b1, db, tolerance):
    mix = read_wav(wav).astype(np.float64)
    rms = lambda x: np.sqrt(np.mean(x * x))
    measured = 20 * np.log10(rms(mix[b0:b1]) / rms(mix[a0:a1]))
    if abs(measured - db) > tolerance:
        sys.exit(f"{measured:.3f} dB, expected {db} dB")


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "segments":
        segments(args[0], args[1], float(args[2]), args[3:])
    elif mode == "ratio":
        ratio(args[0], *(int(v) for v in args[1:5]), float(args[5]), float(args[6]))
    else:
        sys.exit(f"unknown check {mode}")
