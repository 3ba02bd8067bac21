#!/usr/bin/env bash
# Installs what is missing, builds the Debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer and the fuzz targets with clang, and runs every test through
# CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"
# The fuzz targets build with clang alone (scripts/fuzz.sh runs them; the test build
# replays their seeds): built here too, unoptimised and not run, so a change that breaks
# them fails now rather than when someone next fuzzes.
fuzzbuild=${FUZZ_CHECK_DIR:-build/fuzz-check}
CC=clang CXX=clang++ cmake -S . -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE= -DENGINE_FUZZ=ON \
  -DENGINE_SANITIZE=ON -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build "$fuzzbuild" --parallel "$(nproc)" --target fuzz_all
# Leak checks stay on. LeakSanitizer's walk of dynamic TLS crashes its tracer on the TLS
# records Mesa's driver threads leave ("Tracer caught signal 11"), so that one record walk
# is off: the engine's thread-locals are not dynamic TLS (the engine is linked into each
# program or, in this build, loaded with it at start).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
