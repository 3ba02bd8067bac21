#!/usr/bin/env bash
# The first game of docs/first-game.md, made and played with the guide's own
# commands (the engine installed, make.sh, then play.sh) in a temporary folder, and
# checked from its console, its save, its screenshot and its sound; and every line
# the guide quotes from the game's files is in them. The maker program is built
# from the installed engine's package, with the compiler that built the engine.
# Usage: test.sh <build folder>
#        test.sh --if-built <build folder>   (skipped, exit code 77, unless the folder
#        holds an engine built since the sources last changed, such as ./run.sh's)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --if-built ]; then
    shift
    library=$(find "$1" -maxdepth 1 -name "libvqengine.*" 2>/dev/null | head -1)
    if [ -z "$library" ] || [ ! -f "$1/CMakeCache.txt" ]; then
        echo "skipped: no engine built in $1 (./run.sh builds one)"
        exit 77
    fi
    # What ninja would build again: nothing, for a current engine (a dry run always
    # lists the globs' check and CMake's run, which it cannot tell apart).
    outdated=$(cmake --build "$1" -- -n 2>&1 | grep -E '^\[[0-9]+/' |
               grep -vE "Re-checking globbed|Re-running CMake" | head -1)
    if [ -n "$outdated" ]; then
        echo "skipped: the build in $1 is older than the sources ($outdated); ./run.sh builds it again"
        exit 77
    fi
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
engine="$work/engine"
game="$work/first"
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
said() { sed -n 's/^ScriptOutput: //p' "$1"; }

check "guide: every line it quotes in a lua, sh, cpp, cmake or text block stands in the game's files" \
    'python3 "$here/check_quotes.py" "$here/../first-game.md" "$here"'
check "dialogs page: every line it quotes from the first game stands in the game's files" \
    'python3 "$here/check_quotes.py" "$here/../dialogs.md" "$here"'

# make.sh given a wrong folder stops before its first step, with exit code 2, nothing
# made or deleted, and says what is wrong in the words the guide quotes ("When
# something does not show"): refused <what> <engine folder> <game folder> <the folder
# named> <the words after it, as the guide quotes them>.
page_says() { tr '\n' ' ' <"$here/../first-game.md" | tr -s ' ' | grep -qF -- "$1"; }
mkdir "$work/notgame"
touch "$work/notgame/keep"
refused() {
    local named=$4 words=$5
    "$here/make.sh" "$2" "$3" >/dev/null 2>"$work/refused.err"; code=$?
    check "make with $1: exit code 2, nothing made or deleted" \
        '[ "$code" = 2 ] && [ ! -e "$work/made" ] && [ -f "$work/notgame/keep" ]'
    check "make with $1: says what is wrong" '[[ "$(cat "$work/refused.err")" == "make.sh: $named$words"* ]]'
    check "make with $1: as the guide says" 'page_says "$words"'
}
refused "the build folder for the engine" "$build" "$work/made" "\"$build\"" \
    " holds no installed engine (no bin/vqmodules): give the folder"
refused "no engine folder" "$work/vqengine" "$work/made" "the engine folder \"$work/vqengine\"" " is not there:"

cmake --install "$build" --prefix "$engine" >"$work/install.out" 2>&1; code=$?
check "install: exit code 0" '[ "$code" = 0 ]'
check "install: the library, the package, the maker's headers and the programs, and none of the tests' or the sample's headers" \
    '[ -n "$(find "$engine" -name VQEngineConfig.cmake)" ] && [ -n "$(find "$engine" -name "libvqengine.*")" ] &&
     [ -s "$engine/include/vqengine/render/mesh/MeshBuilder.h" ] && [ -x "$engine/bin/vqengine" ] &&
     [ -x "$engine/bin/vqarch" ] && ! grep -rqE "(tests|sample|fuzz)/(support/)?[A-Za-z]+\.h" "$here"/*.cpp'
check "install: none of the tests' switches among the headers" '[ -z "$(find "$engine" -name "*TestSwitches*")" ]'
if grep -q "^ENGINE_TESTS:BOOL=OFF" "$build/CMakeCache.txt"; then
    check "install: a build without the tests has none of their switches in its library" \
        '! nm -C "$(find "$engine" -name "libvqengine.*" | head -1)" | grep -qE "D3D8(SetReducedCaps|SetForceDxtDecode|SetDeviceLoss|TestAccess)"'
fi
refused "a game folder that holds files and no Pack/" "$engine" "$work/notgame" "\"$work/notgame\"" \
    " is not a game folder (it holds files, and no Pack/):"
CXX=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
export CXX
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

"$here/make.sh" "$engine" "$game" >"$work/make.out" 2>"$work/make.err"; code=$?
check "make: exit code 0" '[ "$code" = 0 ]'
check "make: the archive holds the scripts, the scene, its agents, the crate, the floor, the font, the lines, the chore, the walk cycle, the mapper, the dialog, its speaker's map and chores, and the modules" \
    '(for member in _boot.lua first.scene first_camera.prop first_light.prop first_crate.prop first_subtitle.prop \
                   first_choices.prop first_crate.d3dmesh first_crate.d3dtx first_floor.wbox first_floor.d3dmesh first_floor.d3dtx first_floor.prop dejavu_sans_14.font \
                   english.langdb first_hello.chore first_walk.anm first.imap first.dlg first.aam first_ask.chore \
                   first_stay.chore first_back.chore module_scene.prop module_text.prop; do
         grep -q "^$member	" "$work/make.out" || { echo "no $member"; exit 1; }
     done)'
check "make: the maker script is not shipped" '! grep -q "^first_make.lua" "$work/make.out"'
check "make: the preferences and the voices of the spoken lines stay beside the archive" \
    '[ -s "$game/Pack/Properties/Preferences/prefs_first.prop" ] &&
     for id in 1 2 4 6; do [ -s "$game/Pack/Localized/english/$id.vox" ] || exit 1; done'
check "make: the maker script ran without a problem" \
    '[ "$(said "$work/make.err")" = "Line 1: Hello! I am a crate, and I can walk." ] && ! grep -q "^ScriptError" "$work/make.err"'

"$here/play.sh" "$engine" "$game" >/dev/null 2>"$work/play.err"; code=$?
check "play: exit code 0" '[ "$code" = 0 ]'
expected=("First game: started" "Chore: 2.65 s, its line: 2.65 s" "Subtitle: Hello! I am a crate, and I can walk."
          "Subtitle gone" "Click on the floor" "Walk to: -0.85 0.00 0.86" "Arrived at: -0.85 0.00 0.86"
          "Subtitle: Where to now? Shall I stay here, or go back?" "Subtitle gone" "Choices: 1: Stay here   2: Go back"
          "Chose 1" "Subtitle: Then here I stay." "Subtitle gone" "Dialog over" "Saved: first.save"
          "Moved to: 0.00 0.00 -0.50" "First game: loaded" "The crate is at: -0.85 0.00 0.86")
check "play: the line and its subtitle, the walk to the click, the dialog and its answer, the save, the move, the load and the crate back where it was saved" \
    '[ "$(said "$work/play.err")" = "$(printf "%s\n" "${expected[@]}")" ]'
# The chore's length and its line's voice length, as the play prints them.
check "play: the chore is as long as its line, which it does not cut short" \
    '[ -n "$(said "$work/play.err" | sed -n "s/^Chore: \(.*\) s, its line: \1 s$/&/p")" ]'
check "play: no script error" '! grep -q "^ScriptError" "$work/play.err"'
check "play: the save is in the game folder" '[ -s "$game/first.save" ]'
shot="$game/Pack/first.bmp"
# The mean brightness of a part of the screenshot: <width>x<height>+<left>+<top>.
brightness() { convert "$shot" -crop "$1" -format "%[fx:mean]" info:; }
# The floor is drawn dim grey (about 0.08 where the crate is not), the crate's lit
# faces brighter (about 0.28).
check "play: the screenshot, 800 x 600: the lit crate left of the middle (at x = 1), only the dim floor right of it, and the subtitle's white text low in it" \
    '[ "$(identify -format "%w %h" "$shot")" = "800 600" ] &&
     awk "BEGIN { exit !($(brightness 140x130+60+370) > 0.15 && $(brightness 140x130+600+370) < 0.12) }" &&
     awk "BEGIN { exit !($(convert "$shot" -crop 800x40+0+500 -format "%[fx:maxima]" info:) > 0.9) }"'
check "play: the screenshot of the choices shows their text high in the view, which the first has not" \
    'awk "BEGIN { exit !($(convert "$game/Pack/first_choices.bmp" -crop 800x60+0+50 -format "%[fx:maxima]" info:) > 0.9 &&
                       $(convert "$shot" -crop 800x60+0+50 -format "%[fx:maxima]" info:) < 0.1) }"'
# The voices are the only sounds: the hello, the question after the walk and the
# answer after the key, with silence between them and after the answer.
level() { sox "$game/first.wav" -n trim "$@" stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'; }
check "play: the voices are heard in the sound the engine mixed, each when it is spoken, and nothing else" \
    'awk "BEGIN { exit !($(level 0 2) > 0.01 && $(level 3 2) == 0 && $(level 6.5 2) > 0.01 && $(level 9.5 1) == 0 &&
                       $(level 11.2 0.8) > 0.01 && $(level 13) == 0) }"'

# The other answer: the same game played again with the click high in the view, above the
# horizon (where a wall behind the floor would be), and the key 2.
sed -e "s/ 49$/ 50/" -e "s/ 560 450$/ 560 150/" "$here/first_input.txt" >"$work/key2.txt"
"$here/play.sh" "$engine" "$game" "$work/key2.txt" >/dev/null 2>"$work/play2.err"; code=$?
check "play with the key 2: exit code 0, the other answer spoken and no script error" \
    '[ "$code" = 0 ] && said "$work/play2.err" | grep -qx "Chose 2" &&
     said "$work/play2.err" | grep -qx "Subtitle: Back I go, then." && ! grep -q "^ScriptError" "$work/play2.err"'
check "play with the click above the horizon: the crate walks to the floor's edge behind (z = 2), on the click's side" \
    'said "$work/play2.err" | grep -qx "Walk to: -[0-9.]* 0.00 2.00"'

# Plays that go wrong fail: with the click but no key the dialog waits for an answer
# that cannot come, and nothing else can act; with no input the script waits for the
# walk for ever, and the ceiling of play.sh ends it.
grep -v " 49$" "$here/first_input.txt" >"$work/nokey.txt"
: >"$work/none.txt"
while IFS='|' read -r what schedule said; do
    "$here/play.sh" "$engine" "$game" "$work/$schedule" >/dev/null 2>"$work/wrong.err"; code=$?
    check "play with $what: exit code 1, and why" '[ "$code" = 1 ] && grep -q "^ScriptError: $said" "$work/wrong.err"'
done <<'CASES'
no key|nokey.txt|Nothing in the game can act any more
no input|none.txt|The game is still running after 60 s of game time: the script thread ".*" sleeps for a time
CASES
if [ "$fails" != 0 ]; then
    echo "--- install:"; tail -5 "$work/install.out"
    echo "--- make:"; cat "$work/make.err" "$work/make.out" | grep -v "^Cache:" | tail -40
    echo "--- play:"; grep -v "^Cache:" "$work/play.err" | tail -40
    [ -f "$work/play2.err" ] && { echo "--- play with the key 2:"; grep -v "^Cache:" "$work/play2.err" | tail -20; }
fi
[ "$fails" = 0 ] && echo "the first game plays as docs/first-game.md says"
exit "$fails"
