#!/usr/bin/env bash
# vqaudio end to end: a tone from sox, encoded by oggenc, wrapped; the Ogg bytes
# follow the header unchanged; what is no Ogg Vorbis file is refused and leaves
# no output; a bad command line is refused. Voices: a line speexenc encoded
# becomes a ".vox" holding its packets; two frames a packet, two channels or
# a file without Speex are refused.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }

sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.5 sine 440 2>/dev/null
oggenc -Q -o tone.ogg tone.wav
"$tool" aud tone.ogg tone.aud || fail "wrapping"
size=$(stat -c %s tone.ogg)
total=$(stat -c %s tone.aud)
[ "$total" -gt "$size" ] || fail "no header"
tail -c "$size" tone.aud | cmp -s - tone.ogg || fail "the Ogg bytes are not appended unchanged"

echo "not ogg" >plain.ogg
if "$tool" aud plain.ogg plain.aud 2>err.txt; then fail "a file without a stream was wrapped"; fi
grep -q "no Ogg Vorbis stream" err.txt || fail "no reason given: $(cat err.txt)"
[ ! -e plain.aud ] || fail "a refused file left an output"

# An output that cannot be written leaves the old file as it was.
mkdir locked && cp tone.aud locked/old.aud && chmod 555 locked
if [ "$(id -u)" -ne 0 ]; then
  if "$tool" aud tone.ogg locked/old.aud 2>/dev/null; then fail "wrote into a read-only folder"; fi
fi
chmod 755 locked

sox -n -r 16000 -c 1 -b 16 line.wav synth 0.6 sine 300 2>/dev/null
speexenc -w --quiet line.wav line.spx 2>/dev/null
"$tool" vox line.spx line.vox || fail "a voice"
"$tool" vox --archive line.spx archived.vox || fail "an archived voice"
[ "$(stat -c %s line.vox)" -eq "$(stat -c %s archived.vox)" ] || fail "the archive changed the size"
cmp -s line.vox archived.vox && fail "the archive changed nothing"
speexenc -w --quiet --nframes 2 line.wav two.spx 2>/dev/null
sox -n -r 16000 -c 2 -b 16 stereo.wav synth 0.3 sine 300 2>/dev/null
speexenc -w --quiet --stereo stereo.wav stereo.spx 2>/dev/null
for bad in two.spx stereo.spx tone.ogg; do
  if "$tool" vox "$bad" bad.vox 2>err.txt; then fail "made a voice of $bad"; fi
  [ ! -e bad.vox ] || fail "a refused voice left an output"
done
grep -q "no Speex stream" err.txt || fail "no reason given: $(cat err.txt)"

for args in "vox line.spx" "vox --stored-size 3 line.spx x.vox" "" "aud" "aud tone.ogg" "wav tone.ogg x.aud" "aud --length tone.ogg x.aud" "aud --bad tone.ogg x.aud"; do
  # shellcheck disable=SC2086
  if "$tool" $args 2>/dev/null; then fail "accepted: $args"; fi
done
echo "vqaudio: all checks passed"
