#!/usr/bin/env bash
# Runs one libFuzzer target for a given time: scripts/fuzz.sh <target> <seconds> [libFuzzer options]
# (the target is fuzz/<target>.cpp or the folder fuzz/<target>/).
# Builds it with clang in build/fuzz (BUILD_DIR to change), starts from the seeds in
# fuzz/corpus/<target>/, keeps new inputs in <build>/corpus/<target>/ and writes any crash
# to fuzz/crashes/<target>/, where the test build replays it from then on. A target with a
# dictionary beside it (fuzz/<target>.dict) is given it; one with options beside it
# (fuzz/<target>.options: libFuzzer options, one a line, '#' starting a comment) is run
# with them, before the options given here, which win. Options such as -jobs=N -workers=N
# or -fork=N run it on several cores.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 <target> <seconds> [libFuzzer options]" >&2
  echo "targets: $(ls -d fuzz/*.cpp fuzz/*/ 2>/dev/null | grep -v '/\(corpus\|crashes\|support\)/$' |
                   xargs -rn1 basename | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if [ ! -f "fuzz/$target.cpp" ] && ! ls "fuzz/$target"/*.cpp >/dev/null 2>&1; then
  echo "no fuzz target fuzz/$target.cpp nor fuzz/$target/" >&2
  exit 2
fi
./scripts/install-deps.sh
build=${BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_SANITIZE=ON -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "fuzz_$target"

# Whole paths: a target that runs the engine may move the working folder while an
# input runs, and a crash then must still land in fuzz/crashes.
work="$(realpath -m "$build/corpus/$target")"
crashes="$PWD/fuzz/crashes/$target"
mkdir -p "$work" "$crashes" "fuzz/corpus/$target"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
dict=()
if [ -f "fuzz/$target.dict" ]; then dict=(-dict="$PWD/fuzz/$target.dict"); fi
options=()
if [ -f "fuzz/$target.options" ]; then
  while read -r option; do
    option=${option%%#*}
    option=${option//[[:space:]]/}
    if [ -n "$option" ]; then options+=("$option"); fi
  done < "fuzz/$target.options"
fi
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "${dict[@]}" "${options[@]}" "$@" "$work" "$PWD/fuzz/corpus/$target"
