#!/usr/bin/env bash
# Plays a small game many times over: a script thread moves a watched value (TrackZ7Object) five
# times a turn and calls a Lua function each turn, under a short frame limit. Every play must be
# stopped at the loop's line by the limit (exit code 1, "_boot.lua:7: ... the script is stopped
# here"), never left to the watch's grace ("cannot be stopped"): the stop's raise is never lost.
#   tests/scripts/watched-loop-stops.sh [engine program] [plays]
# The engine program: the Release build's (build/release/program/vqengine, made by ./run.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
engine=$(realpath "${1:-$here/../../build/release/program/vqengine}")
plays=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/Pack"
cat >"$work/game/Pack/_boot.lua" <<'LUA'
local home = ResourceGetGameDataHome()
Create(home .. 'watched.prop')
local w = Load('watched.prop')
TrackZ7Object(w)
local function f() end
ThreadStart(function()
    while true do local a, b, c, d, e = w, w, w, w, w f() end
end)
LUA
failed=0
for ((i = 1; i <= plays; i++)); do
    (cd "$work/game" && VQ_HEADLESS_FRAME_LIMIT=1 timeout -k 5 60 "$engine" >"$work/out" 2>"$work/err")
    rc=$?
    if [ "$rc" != 1 ] || ! grep -Eq '_boot\.lua:7: the frame [0-9]+ has run for .*; the script is stopped here' "$work/err" ||
        grep -q 'cannot be stopped' "$work/err"; then
        failed=$((failed + 1))
        echo "play $i: exit $rc"
        sed 's/^/    /' "$work/err" | tail -5
    fi
done
echo "$((plays - failed)) of $plays plays stopped at the loop's line"
[ "$failed" = 0 ]
