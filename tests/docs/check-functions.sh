#!/usr/bin/env bash
# docs/functions.md is what the engine registers: the page and the output of
# functions-page (made from the registration records) must be the same.
# Usage: check-functions.sh <functions-page binary> <source root>
set -uo pipefail
generator=$1
root=$2
page="$root/docs/functions.md"
made=$(mktemp)
trap 'rm -f "$made"' EXIT
if ! "$generator" >"$made"; then
    echo "FAIL: $generator did not run"
    exit 1
fi
if ! diff -u "$page" "$made" >"$made.diff"; then
    echo "FAIL: docs/functions.md differs from what the engine registers:"
    head -40 "$made.diff"
    echo "Make it again from the engine (in the source root):"
    echo "    $generator > docs/functions.md"
    rm -f "$made.diff"
    exit 1
fi
rm -f "$made.diff"
echo "docs/functions.md lists every registered script function ($(grep -c '^### ' "$page") functions)"
