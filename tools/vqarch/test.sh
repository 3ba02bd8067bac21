#!/usr/bin/env bash
# vqarch end to end: create from a folder, list, extract all and one, and the errors.
# Usage: test.sh <vqarch binary>
set -uo pipefail
vqarch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }

mkdir -p "$work/data/Sub" "$work/data/.hidden"
printf 'hero\0mesh' >"$work/data/Hero.d3dmesh"
printf 'prefs' >"$work/data/prefs.prop"
printf 'deep' >"$work/data/Sub/Deep.txt"
printf 'secret' >"$work/data/.hidden/x.txt"
: >"$work/data/empty.txt"

check "create" '"$vqarch" create "$work/data.vqarch" "$work/data" >/dev/null'
check "list" '[ "$("$vqarch" list "$work/data.vqarch")" = "$(printf "deep.txt\ttxt\t4\nempty.txt\ttxt\t0\nhero.d3dmesh\td3dmesh\t9\nprefs.prop\tprop\t5")" ]'
check "extract all" '"$vqarch" extract "$work/data.vqarch" "$work/out" && cmp -s "$work/out/hero.d3dmesh" "$work/data/Hero.d3dmesh" && cmp -s "$work/out/deep.txt" "$work/data/Sub/Deep.txt" && [ -f "$work/out/empty.txt" ] && [ ! -e "$work/out/x.txt" ]'
check "extract one" '"$vqarch" extract "$work/data.vqarch" "$work/one" PREFS.PROP && [ "$(cat "$work/one/PREFS.PROP")" = prefs ] && [ "$(ls "$work/one")" = PREFS.PROP ]'
check "create again replaces" '"$vqarch" create "$work/data.vqarch" "$work/data/Sub" >/dev/null && [ "$("$vqarch" list "$work/data.vqarch" | wc -l)" = 1 ]'
check "archive inside its folder" '"$vqarch" create "$work/data/self.vqarch" "$work/data" >/dev/null && ! "$vqarch" list "$work/data/self.vqarch" | grep -q self'

# Errors: clear message, non-zero exit.
check "missing member" '! "$vqarch" extract "$work/data/self.vqarch" "$work/none" nothing.txt 2>"$work/err" && grep -q "no member named nothing.txt" "$work/err"'
check "no archive" '! "$vqarch" list "$work/missing.vqarch" 2>"$work/err" && grep -q "no such archive" "$work/err"'
head -c 10 "$work/data/self.vqarch" >"$work/cut.vqarch"
check "truncated archive" '! "$vqarch" list "$work/cut.vqarch" 2>"$work/err" && grep -q "not a valid archive" "$work/err" && grep -q "runs past" "$work/err"'
check "unsafe member name" '! "$vqarch" extract "$work/data/self.vqarch" "$work/x" "../escape.txt" 2>"$work/err" && grep -q "not a plain file name" "$work/err" && [ ! -e "$work/escape.txt" ]'
printf 'x' >"$work/data/Sub/PREFS.prop"
check "name clash" '! "$vqarch" create "$work/clash.vqarch" "$work/data" 2>"$work/err" && grep -q "two files named" "$work/err"'
check "usage" '! "$vqarch" frobnicate 2>/dev/null'

[ $fails -eq 0 ] && echo "vqarch: all checks passed"
exit $((fails > 0))
