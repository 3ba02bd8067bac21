#!/usr/bin/env bash
# Makes the first game's folder afresh (docs/first-game.md walks through it).
#   make.sh <engine folder> <game folder>
# The engine folder is where `cmake --install` put the engine (its bin/, lib/ and
# include/). Fails unless every step ends with exit code 0.
set -euo pipefail
if [ $# != 2 ]; then
    echo "usage: $0 <engine folder> <game folder>" >&2
    exit 2
fi
# Both folders are looked at before anything is made or deleted: a wrong engine folder
# would otherwise fail halfway, and the game folder is deleted and made afresh.
refuse() {
    echo "make.sh: $1" >&2
    exit 2
}
install_hint="give the folder \`cmake --install\` was given (--prefix), as in: cmake --install build/release --prefix ~/vqengine"
[ -d "$1" ] || refuse "the engine folder \"$1\" is not there: $install_hint"
engine=$(cd -- "$1" && pwd)
for tool in vqmodules vqengine vqaudio vqarch; do
    [ -x "$engine/bin/$tool" ] || refuse "\"$1\" holds no installed engine (no bin/$tool): $install_hint"
done
# The package is in lib/, lib64/ or lib/<architecture>/, as the install chose.
if [ -z "$(find "$engine"/lib* -maxdepth 4 -path "*/cmake/VQEngine/VQEngineConfig.cmake" -print -quit 2>/dev/null)" ]; then
    refuse "\"$1\" holds no installed engine (no lib/cmake/VQEngine/VQEngineConfig.cmake): $install_hint"
fi
afresh="the game folder is deleted and made afresh, so give a new folder, or one make.sh made"
if [ -z "$2" ]; then
    refuse "the game folder's name is empty: $afresh"
elif [ -e "$2" ] && [ ! -d "$2" ]; then
    refuse "\"$2\" is a file, not a game folder: $afresh"
elif [ -d "$2" ] && [ -n "$(ls -A "$2")" ] && [ ! -d "$2/Pack" ]; then
    refuse "\"$2\" is not a game folder (it holds files, and no Pack/): $afresh"
fi
here=$(cd "$(dirname "$0")" && pwd)
rm -rf -- "$2"
mkdir -p -- "$2"
game=$(cd -- "$2" && pwd)
pack="$game/Pack"

# 1. The folders: the game data (Pack/), where the makers write (the engine makes no
#    folder), the textures', the voices' language folder and the dialog's chores' folder.
mkdir -p "$pack/Properties/Preferences" "$pack/Fonts" "$pack/Animations" "$pack/Textures" \
    "$pack/Localized/english" "$pack/Chores/Dialog"

# 2. The module files every agent's properties derive from.
"$engine/bin/vqmodules" "$pack"

# 3. The scripts.
cp "$here/_boot.lua" "$here/first_make.lua" "$pack/"

# 4. The crate's texture (any image) and mesh, the floor's walk boxes, texture and
#    mesh: the maker programs (the dialog's runs at step 7), built from this folder
#    against the installed engine (find_package), in a folder of their own that is
#    deleted when this script ends.
makers=$(mktemp -d)
trap 'rm -rf "$makers"' EXIT
CXX="${CXX:-clang++}" cmake -S "$here" -B "$makers" -DCMAKE_PREFIX_PATH="$engine" >/dev/null
cmake --build "$makers" >&2
convert -size 64x64 xc:'#a8773f' -fill '#6e4a22' -draw 'rectangle 0,0 63,5' -draw 'rectangle 0,58 63,63' \
    -draw 'rectangle 0,0 5,63' -draw 'rectangle 58,0 63,63' -draw 'line 6,6 57,57' "$game/first_crate.png"
convert -size 32x32 xc:'#5a6066' -fill none -stroke '#3a3e45' -draw 'rectangle 0,0 31,31' "$game/first_floor.png"
"$makers/first_make_crate" "$pack" "$game/first_crate.png" "$game/first_floor.png"

# 5. The voices of the spoken lines (1, and the dialog's 2, 4 and 6), each spoken
#    by espeak-ng, brought to 16,000 Hz mono by sox, encoded by speexenc and made
#    into the engine's voice file by vqaudio. Made before the maker script, so
#    that the chore it makes is as long as its line's voice.
for line in "1:Hello! I am a crate, and I can walk." "2:Where to now? Shall I stay here, or go back?" \
            "4:Then here I stay." "6:Back I go, then."; do
    id=${line%%:*}
    espeak-ng -v en -w "$game/$id.wav" "${line#*:}"
    sox -D "$game/$id.wav" -r 16000 -c 1 -b 16 "$game/${id}_16k.wav"
    speexenc -w --quiet "$game/${id}_16k.wav" "$game/$id.spx"
    "$engine/bin/vqaudio" vox "$game/$id.spx" "$pack/Localized/english/$id.vox"
    rm "$game/$id.wav" "$game/${id}_16k.wav" "$game/$id.spx"
done

# 6. The scene, its agents, the font, the lines, the chore, the walk cycle and the
#    input mapper: the maker script, run by the engine in the game folder.
(cd "$game" && VQ_DEBUG_OUTPUT=1 "$engine/bin/vqengine" LoadScript first_make.lua)

# 7. The dialog, its speaker's map and the chores that speak its lines on the crate:
#    the maker program, once the game data holds the lines, their voices and the
#    preferences.
"$makers/first_make_dialog" "$pack"

# 8. The archive: everything in Pack/ but the preferences and the voices, the maker
#    script left out, packed into Pack/first.vqarch.
rm "$pack/first_make.lua"
mkdir "$game/data"
mv "$pack"/* "$game/data/"
mkdir -p "$pack/Properties"
mv "$game/data/Localized" "$pack/"
mv "$game/data/Properties/Preferences" "$pack/Properties/"
"$engine/bin/vqarch" create "$pack/first.vqarch" "$game/data"
rm -r "$game/data" "$game/first_crate.png" "$game/first_floor.png"
"$engine/bin/vqarch" list "$pack/first.vqarch"
