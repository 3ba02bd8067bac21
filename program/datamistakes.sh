#!/usr/bin/env bash
# Mistakes in a game's data that a headless run says by default (no VQ_DEBUG_OUTPUT):
# an archive the engine refuses, made with another cipher key, and a malformed key.
# Usage: datamistakes.sh <vqengine binary> <vqarch binary>
set -uo pipefail
engine=$1
vqarch=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
# play [settings...]: the game in $work/game, headless, its standard error in $work/err.
play() {
    (cd "$work/game" && env -u VQ_DEBUG_OUTPUT -u VQ_INPUT_SCHEDULE -u VQ_CIPHER_KEY VQ_PLATFORM=headless "$@" \
        timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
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

[ "$fails" = 0 ] && echo "all data mistake checks passed"
exit "$fails"
