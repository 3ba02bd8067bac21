#!/usr/bin/env bash
# vqengine end to end: its usage, a game folder without "Pack", one with it and the
# user's file, a boot script that quits, a window closed by injected input, and the SDL
# backend without a display.
# Usage: test.sh <vqengine binary>
set -uo pipefail
engine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
export VQ_PLATFORM=headless
unset VQ_INPUT_SCHEDULE
# The window closes at frame 5, for the runs whose scripts do not quit.
printf '# close the game window\n5 close\n' >"$work/close.txt"

mkdir -p "$work/nodata"
# --help and -h: the usage (the engine commands, the settings, the game folder), exit code
# 0, and no game started: nothing written.
for help in --help -h; do
    (cd "$work/nodata" && "$engine" "$help" >"$work/out" 2>"$work/err"); code=$?
    check "$help: exit code 0" '[ "$code" = 0 ]'
    check "$help: the usage" 'grep -q "^usage: " "$work/out" && grep -q "LoadScript <script>" "$work/out" &&
        grep -q "SetLanguageDatabase <name>" "$work/out" && grep -q "VQ_PLATFORM" "$work/out" && grep -q "Pack/" "$work/out"'
    check "$help: no game started" '[ ! -s "$work/err" ] && [ -z "$(ls -A "$work/nodata")" ]'
done
(cd "$work/nodata" && "$engine" >/dev/null 2>"$work/err"); code=$?
check "no game data: exit code 1" '[ "$code" = 1 ]'
check "no game data: the boxes" 'grep -q "Could not load game data!" "$work/err" && grep -q "Unfortunately, this error cannot be recovered." "$work/err"'
check "no game data: nothing written" '[ -z "$(ls -A "$work/nodata")" ]'

mkdir -p "$work/game/Pack"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" Run "with blanks" >/dev/null 2>"$work/err"); code=$?
check "a game: exit code 0" '[ "$code" = 0 ]'
check "a game: the user file is made" '[ -s "$work/game/prefs.prop" ]'
before=$(tail -c +5 "$work/game/prefs.prop" | cksum)
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" >/dev/null 2>&1); code=$?
check "again, no boot script: exit code 0, the same preferences (the tag may differ)" '[ "$code" = 0 ] && [ "$(tail -c +5 "$work/game/prefs.prop" | cksum)" = "$before" ]'

# The boot script runs from the first frame with time and ends the game itself.
cat >"$work/game/Pack/_boot.lua" <<'LUA'
print("boot at frame " .. GetFrameNumber())
ThreadStart(function()
    Sleep(0.1)
    print("quit at frame " .. GetFrameNumber())
    EngineQuit()
end)
LUA
(cd "$work/game" && VQ_DEBUG_OUTPUT=1 "$engine" >/dev/null 2>"$work/err"); code=$?
check "boot script: exit code 0" '[ "$code" = 0 ]'
check "boot script: it ran and quit" 'grep -q "ScriptOutput: boot at frame 2" "$work/err" && grep -q "ScriptOutput: quit at frame 6" "$work/err"'

# A boot script that never quits: the injected close ends the run.
printf 'ThreadStart(function() while true do Yield() end end)\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" >/dev/null 2>&1); code=$?
check "closed window: exit code 0" '[ "$code" = 0 ]'

# A malformed schedule line is reported and skipped; the close still comes.
printf '3 jump\n5 close\n' >"$work/bad.txt"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/bad.txt" "$engine" >/dev/null 2>"$work/err"); code=$?
check "bad schedule line: exit code 0 and a report" '[ "$code" = 0 ] && grep -q "VQ_INPUT_SCHEDULE" "$work/err"'

# The SDL backend under SDL's dummy video driver: windows no one sees, boxes logged and
# answered as headless.
printf 'EngineQuit()\n' >"$work/game/Pack/_boot.lua" # no input comes there: the script ends the game
(cd "$work/game" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: a game ends with exit code 0" '[ "$code" = 0 ]'
(cd "$work/nodata" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: no game data: exit code 1" '[ "$code" = 1 ]'
check "sdl, dummy driver: the box is logged and answered" 'grep -q "no display for the box" "$work/err" && grep -q "Could not load game data!" "$work/err"'

# The SDL backend with no display to open: reported on standard error, and the game runs
# headless, its injected input arriving (the schedule's close ends a game that never quits).
printf 'ThreadStart(function() while true do Yield() end end)\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER VQ_PLATFORM=sdl \
    VQ_INPUT_SCHEDULE="$work/close.txt" timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, no display: exit code 0 (the injected close arrived)" '[ "$code" = 0 ]'
check "sdl, no display: the fallback to headless reported" 'grep -q "using \"headless\"" "$work/err"'

[ "$fails" = 0 ] && echo "all vqengine checks passed"
exit "$fails"
