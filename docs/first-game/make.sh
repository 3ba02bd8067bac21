#!/usr/bin/env bash
# Makes the first game's folder afresh (docs/first-game.md walks through it).
#   make.sh <build folder> <game folder>
# Fails unless every step ends with exit code 0.
set -euo pipefail
if [ $# != 2 ]; then
    echo "usage: $0 <build folder> <game folder>" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$2"
mkdir -p "$2"
game=$(cd "$2" && pwd)
pack="$game/Pack"

# 1. The folders: the game data (Pack/), where the maker writes, and the voices'
#    language folder.
mkdir -p "$pack/Properties/Preferences" "$pack/Fonts" "$pack/Animations" "$pack/Localized/english"

# 2. The module files every agent's properties derive from.
"$build/tools/vqmodules" "$pack"

# 3. The scripts.
cp "$here/_boot.lua" "$here/first_make.lua" "$pack/"

# 4. The crate's texture (any image), mesh and walk boxes: the maker program.
convert -size 64x64 xc:'#a8773f' -fill '#6e4a22' -draw 'rectangle 0,0 63,5' -draw 'rectangle 0,58 63,63' \
    -draw 'rectangle 0,0 5,63' -draw 'rectangle 58,0 63,63' -draw 'line 6,6 57,57' "$game/first_crate.png"
"$build/first-game-programs/first_make_crate" "$pack" "$game/first_crate.png"

# 5. The scene, its agents, the font, the line, the chore, the walk cycle and the
#    input mapper: the maker script, run by the engine in the game folder.
(cd "$game" && VQ_DEBUG_OUTPUT=1 "$build/program/vqengine" LoadScript first_make.lua)

# 6. The crate's voice for line 1: spoken by espeak-ng, brought to 16,000 Hz mono by
#    sox, encoded by speexenc and made into the engine's voice file by vqaudio.
espeak-ng -v en -w "$game/1.wav" "Hello! I am a crate, and I can walk."
sox -D "$game/1.wav" -r 16000 -c 1 -b 16 "$game/1_16k.wav"
speexenc -w --quiet "$game/1_16k.wav" "$game/1.spx"
"$build/tools/vqaudio" vox "$game/1.spx" "$pack/Localized/english/1.vox"

# 7. The archive: everything in Pack/ but the preferences and the voices, the maker
#    script left out, packed into Pack/first.vqarch.
rm "$pack/first_make.lua"
mkdir "$game/data"
mv "$pack"/* "$game/data/"
mkdir -p "$pack/Properties"
mv "$game/data/Localized" "$pack/"
mv "$game/data/Properties/Preferences" "$pack/Properties/"
"$build/tools/vqarch" create "$pack/first.vqarch" "$game/data"
rm -r "$game/data" "$game/first_crate.png" "$game"/1*.wav "$game/1.spx"
"$build/tools/vqarch" list "$pack/first.vqarch"
