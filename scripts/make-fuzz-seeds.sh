#!/usr/bin/env bash
# Remakes the seed corpus of the archive_directory fuzz target with the project's own
# archive writer: scripts/make-fuzz-seeds.sh <vqarch binary> [replay_archive_directory_plain]
# With the plain target's replay program, the deciphered copies that archive_directory_plain
# starts from are made again too (its hand-made seeds, upper.vqarch and twins.vqarch, stay).
set -euo pipefail
cd "$(dirname "$0")/.."
vqarch=$(realpath "$1")
out=fuzz/corpus/archive_directory
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/empty" "$work/small/Sub" "$work/many/Art/Chars" "$work/many/Scripts"
printf 'hero\0mesh' >"$work/small/Hero.d3dmesh"
printf 'prefs' >"$work/small/prefs.prop"
printf 'deep' >"$work/small/Sub/Deep.txt"
: >"$work/small/empty.txt"
for i in $(seq 1 24); do
  head -c "$i" /dev/zero | tr '\0' 'x' >"$work/many/Scripts/s$i.lua"
  printf 'mesh %d' "$i" >"$work/many/Art/Chars/m$i.d3dmesh"
done

rm -rf "$out" && mkdir -p "$out"
for name in empty small many; do
  "$vqarch" create "$out/$name.vqarch" "$work/$name" >/dev/null
done
ls -l "$out"
if [ $# -ge 2 ]; then
  ARCHIVE_PLAIN_SEEDS="$out" ARCHIVE_PLAIN_OUT=fuzz/corpus/archive_directory_plain "$(realpath "$2")" -
  ls -l fuzz/corpus/archive_directory_plain
fi
