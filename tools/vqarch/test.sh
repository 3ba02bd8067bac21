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
check "archive inside its folder" '"$vqarch" create "$work/data/self.vqarch" "$work/data" >/dev/null && ! "$vqarch" list "$work/data/self.vqarch" | grep self >/dev/null'

# Errors: clear message, non-zero exit.
check "missing member" '! "$vqarch" extract "$work/data/self.vqarch" "$work/none" nothing.txt 2>"$work/err" && grep -q "no member named nothing.txt" "$work/err"'
check "no archive" '! "$vqarch" list "$work/missing.vqarch" 2>"$work/err" && grep -q "no such archive" "$work/err"'
head -c 10 "$work/data/self.vqarch" >"$work/cut.vqarch"
check "truncated archive" '! "$vqarch" list "$work/cut.vqarch" 2>"$work/err" && grep -q "not a valid archive" "$work/err" && grep -q "runs past" "$work/err"'
check "unsafe member name" '! "$vqarch" extract "$work/data/self.vqarch" "$work/x" "../escape.txt" 2>"$work/err" && grep -q "not a plain file name" "$work/err" && [ ! -e "$work/escape.txt" ]'
printf 'x' >"$work/data/Sub/PREFS.prop"
check "name clash" '! "$vqarch" create "$work/clash.vqarch" "$work/data" 2>"$work/err" && grep -q "two files named" "$work/err"'
check "usage" '! "$vqarch" frobnicate 2>/dev/null'

# Names are printed escaped, in listings and messages alike.
mkdir -p "$work/odd"
printf 'x' >"$work/odd/$(printf 'bell\a\033[2Jname.txt')"
shown='bell\x07\x1b[2jname.txt'
check "escaped listing" '"$vqarch" create "$work/odd.vqarch" "$work/odd" >/dev/null && [ "$("$vqarch" list "$work/odd.vqarch" | cut -f1)" = "$shown" ]'
shown="member name 'no\\x1bsuch'"
check "escaped message" '! "$vqarch" extract "$work/odd.vqarch" "$work/odd_out" "$(printf "no\033such")" 2>"$work/err" && grep -qF "$shown" "$work/err"'

# A folder in the archive's place is refused, even an empty one.
mkdir "$work/taken.vqarch"
check "folder target" '! "$vqarch" create "$work/taken.vqarch" "$work/data/Sub" 2>"$work/err" && grep -q "is a folder" "$work/err" && [ -d "$work/taken.vqarch" ]'

# Archives past 2 GiB cannot be read through member positions: refused.
cp "$work/data.vqarch" "$work/huge.vqarch" && truncate -s 2200M "$work/huge.vqarch"
check "huge archive" '! "$vqarch" list "$work/huge.vqarch" 2>"$work/err" && grep -q "larger than 2 GiB" "$work/err"'
rm -f "$work/huge.vqarch"

# Replacing an archive: a write that fails (a file-size limit, as on a full disk) names
# the file and the reason and leaves the old archive; so does a kill at any point; the
# next run removes what killed runs left. No temporary ever lands in the source folder.
mkdir -p "$work/big"
for i in $(seq 1 12); do head -c 3000000 /dev/urandom >"$work/big/part$i.bin"; done
"$vqarch" create "$work/new.vqarch" "$work/big" >/dev/null
cp "$work/data.vqarch" "$work/old.vqarch"
cp "$work/old.vqarch" "$work/target.vqarch"
check "write failure" '! (ulimit -f 2000; "$vqarch" create "$work/target.vqarch" "$work/big") 2>"$work/err" && grep -q "writing .*target.vqarch failed: File too large" "$work/err" && cmp -s "$work/target.vqarch" "$work/old.vqarch" && [ -z "$(ls "$work" | grep vqtmp)" ]'
intact=0
for i in $(seq 1 20); do
  cp "$work/old.vqarch" "$work/target.vqarch"
  "$vqarch" create "$work/target.vqarch" "$work/big" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf "0.%03d" $((RANDOM % 250)))"
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  if cmp -s "$work/target.vqarch" "$work/old.vqarch" || cmp -s "$work/target.vqarch" "$work/new.vqarch"; then intact=$((intact + 1)); fi
done
check "killed 20 times, old or new every time" '[ $intact -eq 20 ]'
check "next run cleans up" '"$vqarch" create "$work/target.vqarch" "$work/big" >/dev/null && cmp -s "$work/target.vqarch" "$work/new.vqarch" && [ -z "$(ls "$work" "$work/big" | grep vqtmp)" ]'
check "extract whole or not at all" '! (ulimit -f 1000; "$vqarch" extract "$work/new.vqarch" "$work/parts" part1.bin) 2>"$work/err" && grep -q "part1.bin: cannot write it: File too large" "$work/err" && [ -z "$(ls -A "$work/parts")" ]'

[ $fails -eq 0 ] && echo "vqarch: all checks passed"
exit $((fails > 0))
