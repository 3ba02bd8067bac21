#!/usr/bin/env bash
# Remakes the seed corpus of the archive_directory fuzz target with the project's own
# archive writer: scripts/make-fuzz-seeds.sh <vqarch binary> [replay_archive_directory_plain]
# With the plain target's replay program, the deciphered copies that archive_directory_plain
# starts from are made again too (its hand-made seeds, upper.vqarch and twins.vqarch, stay).
#
# scripts/make-fuzz-seeds.sh movie remakes the movie target's seeds with FFmpeg's tool:
# tiny movies of lavfi's test picture and tone.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = movie ]; then
  out=fuzz/corpus/movie
  rm -rf "$out" && mkdir -p "$out"
  picture() { echo "-f lavfi -i testsrc=size=$1:rate=10:duration=0.3"; }
  tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3"
  ff() { ffmpeg -v error -y -bitexact "$@"; }
  ff $(picture 16x16) -c:v ffv1 -pix_fmt bgr0 "$out/picture.mkv"
  ff $(picture 16x16) $tone -c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le "$out/sound.mkv"
  ff $(picture 1x1) -c:v ffv1 -pix_fmt bgr0 "$out/one.mkv"
  ff $(picture 16x16) $tone -c:v mpeg4 -c:a pcm_s16le "$out/mpeg4.mkv"
  ff $tone -c:a pcm_s16le "$out/sound_only.mkv"
  ls -l "$out"
  exit 0
fi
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
