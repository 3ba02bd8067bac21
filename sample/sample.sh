#!/usr/bin/env bash
# Builds and runs the sample game with a build's engine and tools.
#   sample.sh make <build folder> <game folder>   the game folder made afresh: data/ with
#                                                 the default module files (vqmodules) and
#                                                 the cube (sample_make_cube) packed into
#                                                 Pack/sample.vqarch, then the default
#                                                 preferences, the scene, its agents' property
#                                                 files and the dawn animation written by an
#                                                 engine run (with the two language databases
#                                                 and the morning and hello chores),
#                                                 then the show (sample_make_chore)
#                                                 and the dialog (sample_make_dialog)
#                                                 made from them, and packed too; the chime
#                                                 encoded by outside tools and packed, and
#                                                 line 1's voices in Pack/Localized/<language>/
#                                                 (their sources kept in Sounds/), and the
#                                                 intro movie FFmpeg's tool makes, packed
#                                                 (and kept in Movies/)
#   sample.sh play <build folder> <game folder> [script]
#                                                 the engine run from the boot script (or
#                                                 LoadScript <script>) to its quit, headless,
#                                                 the console on standard error, the sound
#                                                 it mixed kept in sample.wav; the boot script's play
#                                                 gets the input of sample_input.txt; a play
#                                                 still running a minute of game time after
#                                                 its last input fails (VQ_HEADLESS_CEILING)
# Either fails unless every step (and the engine) ends with exit code 0.
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ] || { [ "$1" != make ] && [ "$1" != play ]; } || { [ $# = 4 ] && [ "$1" = make ]; }; then
    echo "usage: $0 make <build folder> <game folder>" >&2
    echo "       $0 play <build folder> <game folder> [script]" >&2
    exit 2
fi
step=$1
build=$(cd "$2" && pwd)
game=$3
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/data"
# The one script shipped in its enciphered form only.
enciphered=sample_ticker.lua

# The engine as the sample wants it, whatever the caller's settings.
# With `schedule` set, that file's input is injected. A play that goes wrong and keeps
# waiting ends with exit code 1 a minute of game time after the last input.
engine() {
    local input=()
    if [ -n "${schedule:-}" ]; then input=("VQ_INPUT_SCHEDULE=$schedule"); fi
    (cd "$game" && env -u VQ_INPUT_SCHEDULE "${input[@]}" VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 VQ_HEADLESS_CEILING=60 \
        "$build/program/vqengine" "$@")
}

if [ "$step" = make ]; then
    rm -rf "$game"
    mkdir -p "$game/Pack/Properties/Preferences" "$game/Pack/Animations" "$game/Pack/Fonts"
    # One folder of localised files per language; the current database enables its own.
    mkdir -p "$game/Pack/Localized/english" "$game/Pack/Localized/french"
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    for file in "$data"/*; do
        name=$(basename "$file")
        if [ "$name" = "$enciphered" ]; then
            "$build/tools/vqlenc" "$file" -o "$stage/${name%.lua}.lenc" >/dev/null
        else
            cp "$file" "$stage/"
        fi
    done
    "$build/tools/vqmodules" "$stage" >/dev/null
    # The chime and line 1's voices, encoded by outside tools; their encoded forms stay
    # in Sounds/ for check_audio.py, which compares the game's sound with them. Every
    # make gives the same files: sox adds no dither (-D; its dither is random), oggenc
    # numbers its stream itself (-s) and FFmpeg writes no random ids (bitexact).
    sounds="$game/Sounds"
    mkdir "$sounds"
    sox -D -n -r 44100 -c 1 -b 16 "$sounds/sample_chime.wav" synth 0.3 sine 880 fade l 0.005 0.3 0.25 vol 0.5
    oggenc -Q -s 1 -o "$sounds/sample_chime.ogg" "$sounds/sample_chime.wav"
    "$build/tools/vqaudio" aud "$sounds/sample_chime.ogg" "$stage/sample_chime.aud"
    # Line 1's voice in each language, each in its espeak-ng voice, found by the line's
    # id in the language's folder.
    for language in english french; do
        if [ "$language" = english ]; then
            espeak-ng -v en -w "$sounds/1_$language-voice.wav" "Hello from the sample game"
        else
            espeak-ng -v fr -w "$sounds/1_$language-voice.wav" "Bonjour de la part du jeu d'exemple"
        fi
        sox -D "$sounds/1_$language-voice.wav" -r 16000 -c 1 -b 16 "$sounds/1_$language.wav"
        speexenc -w --quiet "$sounds/1_$language.wav" "$sounds/1_$language.spx" 2>/dev/null
        "$build/tools/vqaudio" vox "$sounds/1_$language.spx" "$game/Pack/Localized/$language/1.vox"
    done
    # A foot's step: a short falling thump the figure's foot-step module plays.
    sox -D -n -r 44100 -c 1 -b 16 "$sounds/sample_step.wav" synth 0.09 sine 220-70 fade l 0.003 0.09 0.07 vol 0.8
    oggenc -Q -s 2 -o "$sounds/sample_step.ogg" "$sounds/sample_step.wav"
    "$build/tools/vqaudio" aud "$sounds/sample_step.ogg" "$stage/sample_step.aud"
    rm "$sounds"/*.wav
    # The intro movie, made by FFmpeg's tool from its test picture and a 440 Hz tone, kept
    # in Movies/ for the checks too.
    mkdir "$game/Movies"
    ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
        -f lavfi -i 'aevalsrc=0.25*sin(440*2*PI*t)|0.25*sin(440*2*PI*t):s=44100:d=2' \
        -c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
        "$game/Movies/sample_intro.mkv"
    cp "$game/Movies/sample_intro.mkv" "$stage/"
    # The cube, the ground and their textures: what no script function makes.
    "$build/sample-programs/sample_make_cube" "$stage" "$here/art/sample_cube.png" "$here/art/sample_ground.png" >/dev/null
    # The word puzzle's list.
    "$build/sample-programs/sample_make_words" "$stage"
    # The second actor: the figure's mesh, skeleton and animations.
    "$build/sample-programs/sample_make_figure" body "$stage" "$here/art/sample_figure.png" >/dev/null
    "$build/tools/vqarch" create "$game/Pack/sample.vqarch" "$stage"
    engine LoadScript sample_make_prefs.lua 2>"$stage/maker.log" || { cat "$stage/maker.log" >&2; exit 1; }
    cat "$stage/maker.log" >&2
    if [ ! -s "$game/Pack/Properties/Preferences/prefs_sample.prop" ]; then
        echo "sample: the maker wrote no prefs_sample.prop" >&2
        exit 1
    fi
    if [ ! -s "$game/Pack/sample.scene" ]; then
        echo "sample: the maker wrote no sample.scene" >&2
        exit 1
    fi
    if [ ! -s "$game/Pack/Animations/sample_dawn.anm" ]; then
        echo "sample: the maker wrote no sample_dawn.anm" >&2
        exit 1
    fi
    made="sample_camera.prop sample_light.prop sample_cube.prop sample_caption.prop sample_subtitle.prop Fonts/DejaVu_Sans_14.font"
    made="$made english.langdb french.langdb sample_hello.chore"
    for file in $made; do
        if [ ! -s "$game/Pack/$file" ]; then
            echo "sample: the maker wrote no $file" >&2
            exit 1
        fi
    done
    mkdir "$stage/Fonts"
    mv "$game/Pack/Fonts/DejaVu_Sans_14.font" "$stage/Fonts/"
    mv "$game/Pack/Animations/sample_walk.anm" "$game/Pack/sample_floor.imap" "$game/Pack/sample_dialog.imap" "$stage/"
    mv "$game/Pack/sample.scene" "$game/Pack/Animations/sample_dawn.anm" "$game/Pack/sample_camera.prop" \
        "$game/Pack/sample_light.prop" "$game/Pack/sample_cube.prop" "$game/Pack/sample_ground.prop" "$game/Pack/sample_caption.prop" \
        "$game/Pack/sample_subtitle.prop" "$game/Pack/sample_figure.prop" "$game/Pack/sample_figure_shadow.prop" \
        "$game/Pack/sample_camera_figure.prop" "$stage/"
    mv "$game/Pack/english.langdb" "$game/Pack/french.langdb" "$stage/"
    mv "$game/Pack/sample_morning.chore" "$game/Pack/sample_hello.chore" "$stage/"
    rmdir "$game/Pack/Animations" "$game/Pack/Fonts"
    # The other spoken lines' voices, as line 1's, from the texts the maker script
    # printed ("Voice <id> <language>: <text>"), their comments and commands left out,
    # in UTF-8 as the console writes the game's Windows-1252 lines, for espeak-ng; then
    # each voiced line's lip-sync, made from its voice.
    LC_ALL=C sed -n 's/^ScriptOutput: Voice \([0-9]*\) \([a-z]*\): \(.*\)$/\1 \2 \3/p' "$stage/maker.log" |
        while read -r id language text; do
            if [ "$id" != 1 ]; then
                voice=$([ "$language" = english ] && echo en || echo fr)
                espeak-ng -v "$voice" -w "$sounds/${id}_$language-voice.wav" "$text"
                sox -D "$sounds/${id}_$language-voice.wav" -r 16000 -c 1 -b 16 "$sounds/${id}_$language.wav"
                speexenc -w --quiet "$sounds/${id}_$language.wav" "$sounds/${id}_$language.spx" 2>/dev/null
                "$build/tools/vqaudio" vox "$sounds/${id}_$language.spx" "$game/Pack/Localized/$language/$id.vox"
                rm "$sounds/${id}_$language-voice.wav" "$sounds/${id}_$language.wav"
            fi
            echo "$id" >>"$stage/voiced_$language"
        done
    for language in english french; do
        # shellcheck disable=SC2046
        "$build/sample-programs/sample_make_figure" lipsync "$game/Pack/Localized/$language" \
            $(cat "$stage/voiced_$language") >/dev/null
    done
    rm "$stage"/voiced_* "$stage/maker.log"
    # The figure's feet and step sound, which no script function sets.
    "$build/sample-programs/sample_make_figure" feet "$stage" >/dev/null
    # The show: a chore of the dawn, the cube's texture and the caption.
    "$build/sample-programs/sample_make_chore" "$stage" >/dev/null
    # The dialog, its speaker's map and its chore, once the databases hold its lines.
    mkdir -p "$stage/Chores/Dialog"
    "$build/sample-programs/sample_make_dialog" "$stage" >/dev/null
    "$build/tools/vqarch" create "$game/Pack/sample.vqarch" "$stage"
    "$build/tools/vqarch" list "$game/Pack/sample.vqarch"
elif [ $# = 4 ]; then
    VQ_AUDIO_CAPTURE=sample.wav engine LoadScript "$4"
else
    # The boot script's play gets the click on the floor of sample_input.txt.
    schedule="$here/sample_input.txt" VQ_AUDIO_CAPTURE=sample.wav engine
fi
