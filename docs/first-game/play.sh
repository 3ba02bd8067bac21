#!/usr/bin/env bash
# Plays the first game headless, from its boot script to its quit
# (docs/first-game.md): the console on standard error, the sound it mixed kept
# in first.wav, and a click on the floor (first_input.txt) for the crate's walk.
#   play.sh <engine folder> <game folder>
# The engine folder is where `cmake --install` put the engine.
set -euo pipefail
: "${2:?usage: play.sh <engine folder> <game folder>}"
engine="$(cd "$1" && pwd)/bin/vqengine"
schedule="$(cd "$(dirname "$0")" && pwd)/first_input.txt"
cd "$2"
VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 VQ_AUDIO_CAPTURE=first.wav VQ_INPUT_SCHEDULE="$schedule" "$engine"
