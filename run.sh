#!/usr/bin/env bash
# Installs what is missing, builds the Release build and runs what runs so far.
# The engine itself cannot start yet (there is no start-up), so this builds the
# engine library and its tools and lists them.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
echo "Built: $(ls "$build"/libengine.a) and benchmarks: $(ls "$build"/bench 2>/dev/null | grep '^bench_' | tr '\n' ' ')"
echo "The engine has no start-up yet: there is no game to run on sample/."
