#!/usr/bin/env bash
# Every tool's usage: `--help`, an unknown option and no argument at all each print the
# usage text on standard error, end with exit code 2 and leave no file behind.
# Usage: usage-test.sh <tool binary>
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fails=0
for args in "--help" "--frobnicate" ""; do
    # shellcheck disable=SC2086  # the empty case passes no argument
    "$tool" $args >out 2>err
    code=$?
    if [ "$code" != 2 ]; then echo "FAIL: '$args' ended with $code, not 2"; fails=$((fails + 1)); fi
    if ! grep -q "^usage: " err; then echo "FAIL: '$args' printed no usage text"; fails=$((fails + 1)); fi
    rm -f out err
    if [ -n "$(ls -A)" ]; then echo "FAIL: '$args' left $(ls -A | tr '\n' ' ')"; fails=$((fails + 1)); rm -rf ./* ./.[!.]*; fi
done
if [ "$fails" -gt 0 ]; then exit 1; fi
echo "usage checks passed"
