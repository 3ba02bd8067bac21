#!/usr/bin/python3
"""Reads the sound a sample game's play mixed (sample.wav, VQ_AUDIO_CAPTURE) without
the engine and finds in it the chime and the spoken line, as outside decoders decode
their sources (Sounds/sample_chime.ogg with oggdec, line 1's voice in the play's
language, Sounds/1_<language>.spx, with speexdec), each where the play's script
started it.

    check_audio.py <game folder> <console of the play> [language, english by default]

The console's "Chime at frame N" and "Line at frame N" give the frames. Headless, each
frame with time mixes its 1/50 s (882 stereo frames at 44,100 Hz) in its sound step,
which comes before its scripts, and the first frame has no time: frame N mixes
[(N-2)*882, (N-1)*882), and what a script starts in frame N is first heard at (N-1)*882.

The chime (44,100 Hz, played on "Volume Sound", which the sample's preferences set to
1, at volume 1) must be oggdec's samples as they are, within one unit of rounding,
from exactly there, its peak within 3 dB of the file's. The line (16,000 Hz, on "Volume Voice", 1 by default)
is mixed up to 44,100 Hz; the capture from there, brought back to 16,000 Hz by sox,
must hold speexdec's samples at a signal-to-noise ratio of 20 dB or more, starting
within a frame of there (speexdec's samples and the engine's differ by a constant
delay of the encoder's). The intro's sound, cut short where the chime starts, fades
out under the chime's first 220 frames (5 ms), which the chime's comparison leaves
out.

Then every spoken line of the language (Sounds/<id>_<language>.spx) must be somewhere
in the capture at 20 dB or better, and start whole: its first 10 ms from where it is
first heard within 10% of the whole line's gain (a start skipped, or held down for the
rest of the frame it began in, clicks as the line comes in), and the figure's foot steps (Sounds/sample_step.ogg,
on "Volume Sound" like the chime) must each start on a frame, exactly, one for each 0.5
(a step of its walk cycle) of the walk the console reports, within one, each with its
peak within 3 dB of the file's.

No sound may start or stop with a click: with the chime and the foot steps found taken
out, and outside the spans the spoken lines fill (speech bends by thousands from one
sample to the next), no side of the capture bends by more than 1,000 from one sample to
the next (its second difference: a wave at full level steps by thousands between two
samples, but bends by a few hundred at most; a sound cut short bends by its level).
Exit code 0 when all are found and nothing clicks, else 1 with the reasons.
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

MIX_RATE = 44100
FRAME = MIX_RATE // 50
LINE_RATE = 16000
# "Volume Sound" 1 (its level squared), volume 1.
CHIME_GAIN = 1.0
# The most a sound's peak in the capture may differ from its file's.
MAX_PEAK_DB = 3.0
MIN_SNR_DB = 20.0
# The largest bend (second difference) of one side: a sound cut short clicks far above.
MAX_BEND = 1000
# The fade-out of a sound cut short, in frames.
FADE = 220
# A line's first 10 ms (at 16,000 Hz), and the least of its gain they may have.
START_WINDOW = LINE_RATE // 100
MIN_START_GAIN = 0.9


def peak_db(heard, source):
    """The peak of what the capture holds of a sound against the peak of its file, in dB."""
    return 20 * np.log10(max(np.max(np.abs(heard)), 1) / max(np.max(np.abs(source)), 1))


def frame_of(console, what):
    found = re.findall(r"^ScriptOutput: " + what + r" at frame (\d+)$", console, re.M)
    if len(found) != 1:
        raise SystemExit(f"check_audio: the console says {len(found)} times when the {what.lower()} started")
    return int(found[0])


def decoded(tool, source, folder):
    out = os.path.join(folder, tool + ".raw")
    command = ["oggdec", "--quiet", "--raw", "-o", out, source] if tool == "oggdec" else \
        ["speexdec", "--quiet", source, out]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return np.fromfile(out, dtype="<i2").astype(np.float64)


def at_line_rate(samples, folder):
    """The mix's samples brought back to the lines' 16,000 Hz by sox."""
    raw = os.path.join(folder, "mix.raw")
    np.round(samples).astype("<i2").tofile(raw)
    back = os.path.join(folder, "mix16k.raw")
    subprocess.run(["sox", "-t", "raw", "-r", str(MIX_RATE), "-e", "signed", "-b", "16", "-c", "1", raw,
                    "-t", "raw", "-r", str(LINE_RATE), "-e", "signed", "-b", "16", "-c", "1", back], check=True)
    return np.fromfile(back, dtype="<i2").astype(np.float64)


def check_lines(left, game, language, work):
    """Every spoken line of the language (Sounds/<id>_<language>.spx, as speexdec
    decodes it) somewhere in the capture, brought back to 16,000 Hz, at 20 dB or
    better and about volume 1; the problems found, and the span of the capture each
    line fills (in the capture's samples)."""
    heard = at_line_rate(left, work)
    size = 1 << int(np.ceil(np.log2(len(heard) * 2)))
    spectrum = np.fft.rfft(heard, size)
    problems = []
    spans = []
    ids = sorted(int(m.group(1)) for m in (re.match(r"^(\d+)_" + language + r"\.spx$", f)
                                           for f in os.listdir(os.path.join(game, "Sounds"))) if m)
    for line_id in ids:
        line = decoded("speexdec", os.path.join(game, "Sounds", f"{line_id}_{language}.spx"), work)
        # Where the line fits best: the peak of the cross-correlation.
        lag = int(np.argmax(np.fft.irfft(spectrum * np.conj(np.fft.rfft(line, size)), size)[:len(heard) - len(line)]))
        part = heard[lag:lag + len(line)]
        gain = np.dot(part, line) / np.dot(line, line)
        snr = 10 * np.log10(np.sum((gain * line) ** 2) / max(np.sum((part - gain * line) ** 2), 1e-9))
        # Its start: the gain of its first 10 ms from where it is first heard (at a
        # twentieth of its peak), against the whole line's. A start skipped or held
        # down for the rest of the frame it began in lowers it; another sound over
        # it does not (it does not follow the line's wave).
        first = int(np.argmax(np.abs(line) >= np.max(np.abs(line)) / 20))
        opening = line[first:first + START_WINDOW]
        start_gain = np.dot(part[first:first + START_WINDOW], opening) / max(np.dot(opening, opening), 1e-9)
        print(f"line {line_id} ({language}) at {lag / LINE_RATE:.2f} s: gain {gain:.3f}, SNR {snr:.1f} dB, "
              f"its start's gain {start_gain / gain:.3f} of that")
        start = lag * MIX_RATE // LINE_RATE
        spans.append((max(start - FRAME, 0), start + len(line) * MIX_RATE // LINE_RATE + 3 * FRAME))
        if snr < MIN_SNR_DB or not 0.8 < gain < 1.25:
            problems.append(f"line {line_id} is not heard at volume 1 (SNR {snr:.1f} dB, gain {gain:.3f})")
        if not MIN_START_GAIN < start_gain / gain < 1 / MIN_START_GAIN:
            problems.append(f"line {line_id} does not start whole: its first 10 ms at {start_gain / gain:.3f} "
                            f"of its gain")
    if not ids:
        problems.append("no spoken lines in Sounds/")
    return problems, spans


STEP_LENGTH = 0.5


def check_steps(left, game, console, placed):
    """The figure's foot steps (Sounds/sample_step.ogg as oggdec decodes it, at any
    gain), each starting on a frame, one per 0.5 of the walk the console reports
    ("Figure arrived: ..., <length> walked"), within one, each at its file's peak
    within 3 dB; the problems found. Each step found is added to `placed` (its start
    and its samples as heard)."""
    walked = re.findall(r"^ScriptOutput: Figure arrived: .*, ([0-9.]+) walked$", console, re.M)
    if len(walked) != 1:
        return [f"the console says {len(walked)} times how far the figure walked"]
    with tempfile.TemporaryDirectory() as work:
        step = decoded("oggdec", os.path.join(game, "Sounds", "sample_step.ogg"), work)
    energy = np.dot(step, step)
    starts = []
    peaks = []
    for at in range(0, len(left) - len(step), FRAME):
        heard = left[at:at + len(step)]
        gain = np.dot(heard, step) / energy
        if gain > 0.01 and np.max(np.abs(heard - np.round(gain * step))) <= 1:
            starts.append(at // FRAME + 1)
            placed.append((at, np.round(gain * step)))
            peaks.append(peak_db(heard, step))
    expected = float(walked[0]) / STEP_LENGTH
    print(f"{len(starts)} foot steps (frames {', '.join(map(str, starts))}) for a walk of {walked[0]}, "
          f"{expected:.1f} steps long, peaks {', '.join(f'{p:.1f}' for p in peaks)} dB against the file's")
    problems = []
    if abs(len(starts) - expected) > 1:
        problems.append(f"{len(starts)} foot steps for a walk of {expected:.1f} steps")
    if any(abs(p) > MAX_PEAK_DB for p in peaks):
        problems.append(f"the foot steps' peaks are not within {MAX_PEAK_DB} dB of their file's")
    return problems


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    game, console_path = sys.argv[1], sys.argv[2]
    language = sys.argv[3] if len(sys.argv) == 4 else "english"
    with open(console_path, encoding="utf-8", errors="replace") as f:
        console = f.read()
    chime_frame = frame_of(console, "Chime")
    line_frame = frame_of(console, "Line")

    with wave.open(os.path.join(game, "sample.wav")) as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, MIX_RATE):
            print("check_audio: sample.wav is not 16-bit stereo at 44,100 Hz")
            return 1
        mix = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2).astype(np.float64)
    problems = []
    # The sounds found where they should be (their start, their samples as heard),
    # taken out of the capture before the check for clicks.
    placed = []
    if not np.array_equal(mix[:, 0], mix[:, 1]):
        problems.append("the mono sounds differ between the two sides")
    left = mix[:, 0]

    with tempfile.TemporaryDirectory() as work:
        chime = decoded("oggdec", os.path.join(game, "Sounds", "sample_chime.ogg"), work)
        line = decoded("speexdec", os.path.join(game, "Sounds", "1_" + language + ".spx"), work)

        at = (chime_frame - 1) * FRAME
        heard = left[at:at + len(chime)][FADE:]
        if len(heard) < len(chime) - FADE:
            problems.append("the capture ends before the chime")
        else:
            alone = chime[FADE:]
            gain = np.dot(heard, alone) / np.dot(alone, alone)
            apart = np.max(np.abs(heard - np.round(gain * alone)))
            peak = peak_db(heard, alone)
            print(f"chime from frame {chime_frame} (sample {at}): gain {gain:.5f}, at most {apart:.0f} apart, "
                  f"peak {peak:.1f} dB against the file's")
            if abs(gain / CHIME_GAIN - 1) > 0.005 or apart > 1:
                problems.append(f"the chime is not oggdec's at gain {CHIME_GAIN} there")
            else:
                placed.append((at, np.round(gain * chime)))
            if abs(peak) > MAX_PEAK_DB:
                problems.append(f"the chime's peak is {peak:.1f} dB from its file's, more than {MAX_PEAK_DB}")

        at = (line_frame - 1) * FRAME
        # From a frame earlier: speexdec's samples and the engine's differ by a
        # constant delay of the encoder's, either way.
        at -= FRAME
        spoken = [(max(at, 0), at + int(len(line) * MIX_RATE / LINE_RATE) + 3 * FRAME)]
        heard = at_line_rate(left[spoken[0][0]:spoken[0][1]], work)
        best = None
        for shift in range(0, 2 * LINE_RATE // 50 + 1):
            part = heard[shift:shift + len(line)]
            if len(part) < len(line):
                break
            gain = np.dot(part, line) / np.dot(line, line)
            noise = np.sum((part - gain * line) ** 2)
            snr = 10 * np.log10(np.sum((gain * line) ** 2) / max(noise, 1e-9))
            if best is None or snr > best[0]:
                best = (snr, shift, gain)
        if best is None:
            problems.append("the capture ends before the line")
        else:
            snr, shift, gain = best
            print(f"line from frame {line_frame}, {shift - LINE_RATE // 50} samples at 16 kHz from sample {at + FRAME}: "
                  f"gain {gain:.3f}, SNR {snr:.1f} dB")
            if snr < MIN_SNR_DB:
                problems.append(f"the line is at {snr:.1f} dB, under {MIN_SNR_DB} dB")
            if not 0.8 < gain < 1.25:
                problems.append(f"the line's gain is {gain:.3f}, not that of volume 1")
        found, spans = check_lines(left, game, language, work)
        problems += found
        spoken += spans
    problems += check_steps(left, game, console, placed)
    if len(mix) > 2:
        rest = mix.copy()
        for start, samples in placed:
            part = samples[:len(rest) - start]
            rest[start:start + len(part)] -= part[:, None]
        bends = np.abs(np.diff(rest, n=2, axis=0))
        for start, end in spoken:
            bends[max(start - 2, 0):end] = 0
        at, side = np.unravel_index(np.argmax(bends), bends.shape)
        print(f"largest bend outside the spoken lines {bends[at, side]:.0f}, at sample {at + 1}")
        if bends[at, side] > MAX_BEND:
            problems.append(f"a click: a bend of {bends[at, side]:.0f} at sample {at + 1} "
                            f"({(at + 1) / MIX_RATE:.3f} s), over {MAX_BEND}")
    for problem in problems:
        print("check_audio: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
