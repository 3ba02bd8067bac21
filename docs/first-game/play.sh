#!/usr/bin/env bash
# Plays the first game headless, from its boot script to its quit
# (docs/first-game.md): the console on standard error, the sound it mixed kept
# in first.wav, and the input of first_input.txt (or of the file given): a click
# on the floor for the crate's walk and a key for the dialog's answer. A play that
# goes wrong and waits for ever ends with exit code 1 a minute of game time after
# the last input.
#   play.sh <engine folder> <game folder> [input schedule]
# The engine folder is where `cmake --install` put the engine.
set -euo pipefail
: "${2:?usage: play.sh <engine folder> <game folder> [input schedule]}"
engine="$(cd "$1" && pwd)/bin/vqengine"
schedule="$(cd "$(dirname "$0")" && pwd)/first_input.txt"
if [ $# -gt 2 ]; then schedule="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"; fi
cd "$2"
VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 VQ_HEADLESS_CEILING=60 VQ_AUDIO_CAPTURE=first.wav VQ_INPUT_SCHEDULE="$schedule" "$engine"
