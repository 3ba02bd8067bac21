#!/usr/bin/env bash
# Mistakes that a headless run says by default (no VQ_DEBUG_OUTPUT): an archive the
# engine refuses, made with another cipher key; a malformed key; a screenshot that is not
# written; an empty name given for a file. And a maker given an image that does not
# import: it fails, saying which image and why, and writes no texture.
# Usage: datamistakes.sh <vqengine binary> <vqarch binary> <sample_make_cube binary>
set -uo pipefail
engine=$1
vqarch=$2
maker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
# play [settings...]: the game in $work/game, headless, its standard error in $work/err.
play() {
    (cd "$work/game" && env -u VQ_DEBUG_OUTPUT -u VQ_INPUT_SCHEDULE -u VQ_CIPHER_KEY VQ_PLATFORM=headless "$@" \
        timeout 120 "$engine" </dev/null >/dev/null 2>"$work/err"); code=$?
}

mkdir -p "$work/game/Pack" "$work/data"
printf 'print("booted")\nEngineQuit()\n' >"$work/data/_boot.lua"
VQ_CIPHER_KEY=0102030405 "$vqarch" create "$work/game/Pack/game.vqarch" "$work/data" >/dev/null ||
    { echo "FAIL: vqarch create"; exit 1; }
refused="GameData: .*game.vqarch: archive refused, .*: it is damaged, or was made with another cipher key (VQ_CIPHER_KEY)"

# Played with the key it was made with, the game runs.
play VQ_CIPHER_KEY=0102030405
check "the archive's own key: exit code 0, the boot script ran" '[ "$code" = 0 ] && grep -q "^ScriptOutput: booted$" "$work/err"'
# Played with the default key, the refusal names the archive and the likely cause first.
play
check "another key: exit code 1" '[ "$code" = 1 ]'
check "another key: the archive and the cause said" 'grep -q "^$refused$" "$work/err"'
check "another key: said before the boot script is missed" \
    '[ "$(grep -n "archive refused" "$work/err" | cut -d: -f1)" -lt "$(grep -n "cannot read _boot.lua" "$work/err" | cut -d: -f1)" ]'
# A key that is not one: said, quoted as given, and the default key used.
while IFS='|' read -r what key; do
    play VQ_CIPHER_KEY="$key"
    check "$what: said" 'grep -qF "GameData: VQ_CIPHER_KEY \"$key\" is not a key: it must be 2 to 144 hex digits with no 00 byte; using the default key" "$work/err"'
    check "$what: the default key used" 'grep -q "^$refused$" "$work/err"'
done <<'CASES'
not hex|zz
odd length|123
a 00 byte|0100
CASES

# Screenshots and empty names: each case, its boot script, the exit code, what standard
# error says ('' for nothing) and the file written ('' for none).
rm "$work/game/Pack/game.vqarch"
mkdir -p "$work/game/Pack/Shots"
while IFS='|' read -r what boot expected said file; do
    rm -f "$work/game/Pack/"*.bmp "$work/game/Pack/Shots/"*
    printf '%b' "$boot" >"$work/game/Pack/_boot.lua"
    play
    check "$what: exit code $expected" '[ "$code" = "$expected" ]'
    if [ -n "$said" ]; then check "$what: said" 'grep -qF "$said" "$work/err"'; fi
    if [ -z "$said" ]; then check "$what: nothing said" '! grep -q "ScriptError" "$work/err"'; fi
    if [ -n "$file" ]; then check "$what: written" '[ -s "$work/game/Pack/$file" ]'; fi
    if [ -z "$file" ]; then check "$what: nothing written" '[ -z "$(find "$work/game/Pack" -name "*.bmp")" ]'; fi
done <<'CASES'
a screenshot into a folder|ScreenShot("Shots/one.bmp")\nThreadStart(function() Sleep(0.1) EngineQuit() end)\n|0||Shots/one.bmp
a screenshot into no folder|ScreenShot("Gone/one.bmp")\nEngineQuit()\n|1|_boot.lua:1: ScreenShot: "Gone/one.bmp" cannot be written: its folder|
a screenshot the quit comes before|RenderDelay(5)\nScreenShot("late")\nThreadStart(function() Yield() EngineQuit() end)\n|1|ScreenShot: "late" not written: the game ended before another frame was shown|
the empty screenshot name|ScreenShot("")\nEngineQuit()\n|1|ScreenShot: "" is empty|
the empty save name|print("[" .. SaveGame("") .. "]")\nEngineQuit()\n|1|SaveGame: "" is empty|
the empty load name|LoadGame("")\nEngineQuit()\n|1|LoadGame: "" is empty|
CASES

# A maker's texture import of an image that does not import.
mkdir -p "$work/made/Textures"
printf 'not a picture\n' >"$work/words.png"
: >"$work/empty.png"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0' >"$work/cut.png"
while IFS='|' read -r image why; do
    "$maker" "$work/made" "$work/$image" "$work/$image" </dev/null >/dev/null 2>"$work/err"; code=$?
    check "maker, $image: exit code 1" '[ "$code" = 1 ]'
    check "maker, $image: the image and why" \
        'grep -qF "sample_make_cube: \"$work/$image\" could not be imported as the texture \"${image%.png}.d3dtx\": $why; nothing is written" "$work/err"'
    check "maker, $image: no texture written" '[ -z "$(find "$work/made" -name "*.d3dtx")" ]'
done <<'CASES'
words.png|it is not an image the engine reads (cut short, damaged, or of another format)
empty.png|the file is empty
cut.png|it is not an image the engine reads (cut short, damaged, or of another format)
missing.png|it was not found
CASES

[ "$fails" = 0 ] && echo "all data mistake checks passed"
exit "$fails"
