#!/usr/bin/env bash
# Installs what is missing, builds the Debug build with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest. The same build links the
# fuzz targets (not run here; scripts/fuzz.sh runs them) against its engine, so a change
# that breaks them fails now rather than when someone next fuzzes.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON -DENGINE_FUZZ=ON
cmake --build "$build" --parallel "$(nproc)"
# Leak checks stay on. LeakSanitizer's walk of dynamic TLS crashes its tracer on the TLS
# records Mesa's driver threads leave ("Tracer caught signal 11"), so that one record walk
# is off: the engine's thread-locals are not dynamic TLS (the engine is linked into each
# program or, in this build, loaded with it at start).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
