#!/usr/bin/env bash
# vqlenc end to end: the enciphered form of a script, the output path, and the errors.
# Usage: test.sh <vqlenc binary>
set -uo pipefail
vqlenc=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }

printf 'which = "enciphered form"\n' >"$work/boot.lua"
printf 'x = = 1\n' >"$work/broken.lua"
printf '\033Lua\121\000' >"$work/compiled.lua"
printf 'a = 1' >"$work/short"

check "writes beside the script" '"$vqlenc" "$work/boot.lua" >/dev/null && [ -f "$work/boot.lenc" ]'
check "same size, enciphered" '[ "$(stat -c %s "$work/boot.lenc")" = "$(stat -c %s "$work/boot.lua")" ] && ! cmp -s "$work/boot.lenc" "$work/boot.lua"'
check "the tail past whole blocks stays plain" '[ "$(tail -c 1 "$work/boot.lenc" | od -An -c | tr -d " ")" = "\\n" ]'
check "a short script stays as it is" '"$vqlenc" "$work/short" >/dev/null && cmp -s "$work/short" "$work/short.lenc"'
check "explicit output" '"$vqlenc" "$work/boot.lua" -o "$work/other.lenc" >/dev/null && cmp -s "$work/boot.lenc" "$work/other.lenc"'
check "syntax error refused" '! "$vqlenc" "$work/broken.lua" 2>"$work/err" && grep -q "broken.lua:1:" "$work/err" && [ ! -e "$work/broken.lenc" ]'
check "precompiled refused" '! "$vqlenc" "$work/compiled.lua" 2>"$work/err" && grep -q "precompiled" "$work/err" && [ ! -e "$work/compiled.lenc" ]'
check "missing script" '! "$vqlenc" "$work/none.lua" 2>"$work/err" && grep -q "cannot be read" "$work/err"'
check "usage" '! "$vqlenc" 2>/dev/null && ! "$vqlenc" a.lua b.lua -o c.lenc 2>/dev/null'

[ $fails -eq 0 ] && echo "vqlenc: all checks passed"
exit $((fails > 0))
