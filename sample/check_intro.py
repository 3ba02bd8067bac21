#!/usr/bin/python3
"""Checks the sample's intro movie without the engine: its picture in a screenshot taken
while it played, against FFmpeg's own decode of the movie, and its tone in the sound a
play mixed, at the music channel's volume.

    check_intro.py picture <game folder> <shot.bmp>
    check_intro.py sound <game folder> <capture.wav> [music volume, 0.5 by default]

picture: the screenshot (as large as the movie, 320 x 240) must match one of the
pictures around the middle of Movies/sample_intro.mkv (20 to 30: the one due when the
script took it) at a PSNR of 40 dB or more.
sound: from 0.3 s to 1.5 s the capture holds the movie's 440 Hz tone alone (the game
starts with the movie), at the movie's volume: above 0.1, min(music + 0.1, 1) of full,
else silent. The tone's level must be within 3 % of FFmpeg's decode of the movie's
sound times that gain, and its strongest frequency within 2 Hz of 440.
Exit code 0 when the check passes, 1 with the reason, 2 on bad arguments.
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_shot import read_bmp  # noqa: E402

MIN_PSNR = 40.0
PICTURES = range(20, 31)


def movie(game):
    return os.path.join(game, "Movies", "sample_intro.mkv")


def ffmpeg(*arguments):
    return subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True, stdout=subprocess.PIPE).stdout


def check_picture(game, shot):
    width, height, pixels = read_bmp(shot)
    if (width, height) != (320, 240):
        return f"the screenshot is {width} x {height}, not 320 x 240"
    taken = np.array(pixels, dtype=np.float64)
    raw = ffmpeg("-i", movie(game), "-f", "rawvideo", "-pix_fmt", "rgb24", "-")
    frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 240, 320, 3).astype(np.float64)
    best, index = 0.0, -1
    for i in PICTURES:
        mse = np.mean((frames[i] - taken) ** 2)
        psnr = 99.0 if mse == 0 else 10 * np.log10(255 * 255 / mse)
        if psnr > best:
            best, index = psnr, i
    print(f"check_intro: the screenshot is picture {index} of the intro at {best:.1f} dB")
    return None if best >= MIN_PSNR else f"no picture matches at {MIN_PSNR} dB (best {best:.1f})"


def check_sound(game, capture, music):
    gain = min(music + 0.1, 1.0) if music > 0.1 else 0.0
    with wave.open(capture) as w:
        rate = w.getframerate()
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
    window = samples[int(0.3 * rate):int(1.5 * rate)].astype(np.float64)
    if len(window) < rate:
        return "the capture is shorter than the intro"
    source = np.frombuffer(ffmpeg("-i", movie(game), "-f", "s16le", "-ac", "2", "-ar", str(rate), "-"),
                           dtype="<i2").astype(np.float64)
    expected = np.sqrt(np.mean(source ** 2)) * gain
    level = np.sqrt(np.mean(window ** 2))
    spectrum = np.abs(np.fft.rfft(window[:, 0]))
    peak = np.argmax(spectrum) * rate / len(window)
    print(f"check_intro: tone of {level:.0f} at {peak:.1f} Hz, expected {expected:.0f} at 440 Hz")
    if abs(level - expected) > 0.03 * max(expected, 1.0):
        return f"the tone's level {level:.0f} is not {expected:.0f}"
    if gain > 0 and abs(peak - 440) > 2:
        return f"the strongest frequency is {peak:.1f} Hz"
    return None


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("picture", "sound"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    if sys.argv[1] == "picture":
        problem = check_picture(sys.argv[2], sys.argv[3])
    else:
        problem = check_sound(sys.argv[2], sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 0.5)
    if problem:
        print("check_intro: " + problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
