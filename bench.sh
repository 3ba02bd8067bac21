#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, with the engine, in
# build/bench) and runs each pinned to one core, five repetitions mixed in time; each
# prints its engine/peer ratios at its end. ./bench.sh [part of a name] runs only the
# benchmarks whose name holds it. BENCH_CPU chooses the core (default: the last one).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
ran=0
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  [[ "$name" == *"${1:-}"* ]] || continue
  echo "== $name (core $cpu)"
  taskset -c "$cpu" "$bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
  ran=$((ran + 1))
done
if [ "$ran" = 0 ]; then
  echo "no benchmark in $build/bench matches \"${1:-}\"" >&2
  exit 1
fi
