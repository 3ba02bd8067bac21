#!/usr/bin/env bash
# Installs what is missing, builds the Release build and runs what runs so far.
# The engine has no start-up yet, so the sample game cannot be played: this builds
# the engine library, its tools and benchmarks, then packs the sample game's data
# into its archive with vqarch and lists it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

game="$build/sample"
mkdir -p "$game/Pack"
"$build/tools/vqarch" create "$game/Pack/sample.vqarch" sample/data
"$build/tools/vqarch" list "$game/Pack/sample.vqarch"
echo "Benchmarks (run by hand): $(ls "$build"/bench 2>/dev/null | grep '^bench_' | tr '\n' ' ')"
echo "The engine has no start-up yet: the sample game is packed but not run."
