#!/usr/bin/env bash
# Runs one GoogleTest binary whole, its cases in a random order:
#   scripts/run-shuffled.sh <test binary> [suite run case by case]...
# CTest's entries run a suite a process, which hides a case that leans on what an earlier
# one left behind (a static made on first use, a seam left filled) or that spoils a later
# one; here every case of the binary shares one process. The suites named after the
# binary (a folder's per-case.txt: cases that must not share a process) are left out.
# The seed is drawn afresh each run (TEST_SHUFFLE_SEED fixes it) and printed first and
# again on failure, with the command that replays the same order.
set -uo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <test binary> [suite run case by case]..." >&2
  exit 2
fi
binary=$1
shift
seed=${TEST_SHUFFLE_SEED:-$(((RANDOM * 32768 + RANDOM) % 99999 + 1))}
args=(--gtest_shuffle "--gtest_random_seed=$seed")
if [ $# -gt 0 ]; then
  excluded=""
  for suite in "$@"; do excluded+="${excluded:+:}$suite.*:*/$suite.*"; done
  args+=("--gtest_filter=-$excluded")
fi
echo "shuffled with seed $seed: $binary ${args[*]}"
"$binary" "${args[@]}"
rc=$?
if [ $rc -ne 0 ]; then
  echo "$(basename "$binary") failed with its cases shuffled (seed $seed); to replay that order:" >&2
  echo "  $binary ${args[*]}" >&2
fi
exit $rc
