#!/usr/bin/env bash
# Times the scan of a collection of 1,000 floppy images, one process per
# image, with xargs -P $(nproc), each run writing its JSON Lines to a file of
# its own; reports images per second and checks that every run ended well.
# The images are 1.44 MB FAT12 floppies made with mkfs.fat and filled with
# mtools: a few program files and a folder each, different in every image.
# Usage: bench/floppies_bench.sh [BUILD_DIR] [IMAGES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
images="${2:-1000}"
retroscan="$build/retroscan"
[ -x "$retroscan" ] || { echo "no $retroscan: build it first (Release)" >&2; exit 2; }
for tool in mkfs.fat mcopy mmd; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (dosfstools, mtools)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/json" "$work/files"
export MTOOLS_SKIP_CHECK=1

echo "making $images floppy images ..."
mkfs.fat -C -F 12 -n FLOPPY "$work/template.img" 1440 > /dev/null
mmd -i "$work/template.img" ::/GAMES
for ((i = 0; i < images; i++)); do
  image="$work/images/disk$i.img"
  cp "$work/template.img" "$image"
  head -c $(( 2048 + (i * 7919) % 60000 )) /dev/urandom > "$work/files/GAME.COM"
  head -c $(( 4096 + (i * 104729) % 120000 )) /dev/urandom > "$work/files/SETUP.EXE"
  head -c 1500 /dev/urandom > "$work/files/README.TXT"
  mcopy -i "$image" "$work/files/GAME.COM" "$work/files/README.TXT" ::/
  mcopy -i "$image" "$work/files/SETUP.EXE" ::/GAMES/
done

# One scan: the image as drive A:, its files and its boot sector, the
# records into a file named after the image.
scan_all() {
  find "$work/images" -name '*.img' -print0 |
    xargs -0 -P "$(nproc)" -n 1 sh -c \
      '"$0" --batch --home "$1" --found-status --drive "A:=$3" --json "$2/$(basename "$3").jsonl" A: -a' \
      "$retroscan" "$build/data" "$work/json"
}

now() { date +%s.%N; }
scan_all  # warm the page cache
best=""
for run in 1 2 3; do
  rm -f "$work/json"/*.jsonl
  start=$(now)
  scan_all
  end=$(now)
  took=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
done

ended=$(cat "$work/json"/*.jsonl | grep -c '"record":"end","status":0,' || true)
[ "$ended" -eq "$images" ] || { echo "only $ended of $images runs ended with status 0" >&2; exit 1; }
printf 'images: %d, processes at a time: %d\n' "$images" "$(nproc)"
printf 'best of 3: %.2f s, %.0f images per second\n' "$best" "$(echo "$images / $best" | bc -l)"
