#!/usr/bin/env bash
# vqengine end to end: a game folder without "Pack", one with it, and the user's file.
# Usage: test.sh <vqengine binary>
set -uo pipefail
engine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
export VQ_PLATFORM=headless
unset VQ_INPUT_SCHEDULE

mkdir -p "$work/nodata"
(cd "$work/nodata" && "$engine" >/dev/null 2>"$work/err"); code=$?
check "no game data: exit code 1" '[ "$code" = 1 ]'
check "no game data: the boxes" 'grep -q "Could not load game data!" "$work/err" && grep -q "Unfortunately, this error cannot be recovered." "$work/err"'
check "no game data: nothing written" '[ -z "$(ls -A "$work/nodata")" ]'

mkdir -p "$work/game/Pack"
(cd "$work/game" && "$engine" Run "with blanks" >/dev/null 2>"$work/err"); code=$?
check "a game: exit code 0" '[ "$code" = 0 ]'
check "a game: the user file is made" '[ -s "$work/game/prefs.prop" ]'
before=$(tail -c +5 "$work/game/prefs.prop" | cksum)
(cd "$work/game" && "$engine" >/dev/null 2>&1); code=$?
check "again: exit code 0, the same preferences (the tag may differ)" '[ "$code" = 0 ] && [ "$(tail -c +5 "$work/game/prefs.prop" | cksum)" = "$before" ]'

# The SDL backend under SDL's dummy video driver: windows no one sees, boxes logged and
# answered as headless.
(cd "$work/game" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: a game ends with exit code 0" '[ "$code" = 0 ]'
(cd "$work/nodata" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: no game data: exit code 1" '[ "$code" = 1 ]'
check "sdl, dummy driver: the box is logged and answered" 'grep -q "no display for the box" "$work/err" && grep -q "Could not load game data!" "$work/err"'

[ "$fails" = 0 ] && echo "all vqengine checks passed"
exit "$fails"
