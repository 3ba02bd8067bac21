#!/usr/bin/env bash
# Plays the first game headless, from its boot script to its quit
# (docs/first-game.md): the console on standard error, the sound it mixed kept
# in first.wav, and a click on the floor (first_input.txt) for the crate's walk.
#   play.sh <build folder> <game folder>
set -euo pipefail
if [ $# != 2 ]; then
    echo "usage: $0 <build folder> <game folder>" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cd "$2"
VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 VQ_AUDIO_CAPTURE=first.wav VQ_INPUT_SCHEDULE="$here/first_input.txt" \
    "$build/program/vqengine"
