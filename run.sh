#!/usr/bin/env bash
# Installs what is missing, builds the Release build (the engine, its program, its tools
# and the sample's makers; the benchmarks are ./bench.sh's), then makes the sample game's
# folder afresh in the build tree and runs the engine there, headless, from the boot
# script to its quit (sample/sample.sh).
# Fails unless the engine ends with exit code 0.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
# clang, as the tests are built: it compiles the engine about four times as fast as g++
# does at this optimisation, and the program that runs is built by the compiler the tests use.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" --parallel "$(nproc)"

game="$build/sample"
sample/sample.sh make "$build" "$game"
sample/sample.sh play "$build" "$game"
echo "The sample game ran to its end in $game (the engine's console above)."
echo "Its sound: $game/sample.wav"
echo "Its screenshots, in $game/Pack/: sample.bmp (the cube after the click, with its caption and subtitle),"
echo "  sample_dialog.bmp (the dialog's greeting), sample_figure_idle.bmp, sample_figure_walk.bmp and"
echo "  sample_figure_speaking.bmp (the figure standing, walking and speaking)"
echo "To play it in a window: cd $game && VQ_PLATFORM=sdl $(cd "$build" && pwd)/program/vqengine LoadScript sample_window.lua"
