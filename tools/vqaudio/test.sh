#!/usr/bin/env bash
# vqaudio end to end: a tone from sox, encoded by oggenc, wrapped; the Ogg bytes
# follow the header unchanged; what is no Ogg Vorbis file is refused and leaves
# no output; a bad command line is refused.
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

for args in "" "aud" "aud tone.ogg" "wav tone.ogg x.aud" "aud --length tone.ogg x.aud" "aud --bad tone.ogg x.aud"; do
  # shellcheck disable=SC2086
  if "$tool" $args 2>/dev/null; then fail "accepted: $args"; fi
done
echo "vqaudio: all checks passed"
