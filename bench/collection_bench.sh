#!/usr/bin/env bash
# Times the scan of a synthetic collection of floppy images and CD images,
# one process per image as the README's recipes run it, with xargs -P and
# with GNU parallel, at the whole size and at half of it (the cost should be
# linear in the work). Each run writes its JSON Lines to a file of its own;
# the script checks that every image's run ended, with 3 where an inert
# sample lies and 0 elsewhere, and that every sample was found.
#
# The floppies are 1.44 MB FAT12 images made with mkfs.fat and mtools (a COM
# file, an EXE in a folder, a text file, different in every image); one in
# ten also holds an inert sample. Each CD image is an ISO 9660 image made
# with xorriso of program-like files from corpus_tool (1 KB to 300 KB), a
# ZIP of some of them, a floppy image and an inert sample in a folder.
# The inert samples are the files of fuzz/corpus/file_check that the program
# finds (README, "The inert samples of the tests").
#
# Usage: bench/collection_bench.sh [BUILD_DIR] [FLOPPIES] [CDS] [FILES_PER_CD]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
floppies="${2:-1000}"
cds="${3:-100}"
files_per_cd="${4:-300}"
retroscan="$build/retroscan"
corpus_tool="$build/bench/corpus_tool"
for tool in "$retroscan" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "no $tool: build it first (Release)" >&2; exit 2; }
done
for tool in mkfs.fat mcopy mmd xorriso zip parallel jq bc; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh test, bench)" >&2; exit 2; }
done
jobs="$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/collection" "$work/out" "$work/files" "$work/samples"
export MTOOLS_SKIP_CHECK=1

# The inert samples this program finds, as COM files.
cp "$top"/fuzz/corpus/file_check/* "$work/samples/"
for sample in "$work"/samples/*; do mv "$sample" "$sample.com"; done
mapfile -t samples < <("$retroscan" --batch --home "$build/data" --json - "$work/samples" -a |
  jq -r 'select(.record == "infected_file") | .host_path' | sort)
[ "${#samples[@]}" -gt 0 ] || { echo "no inert sample found in fuzz/corpus/file_check" >&2; exit 1; }
sample() { echo "${samples[$(($1 % ${#samples[@]}))]}"; }

echo "making $floppies floppy images ..."
mkfs.fat -C -F 12 -n FLOPPY "$work/template.img" 1440 > /dev/null
mmd -i "$work/template.img" ::/GAMES
for ((i = 0; i < floppies; i++)); do
  image="$work/collection/disk$(printf %04d "$i").img"
  cp "$work/template.img" "$image"
  head -c $((2048 + (i * 7919) % 60000)) /dev/urandom > "$work/files/GAME.COM"
  head -c $((4096 + (i * 104729) % 120000)) /dev/urandom > "$work/files/SETUP.EXE"
  head -c 1500 /dev/urandom > "$work/files/README.TXT"
  mcopy -i "$image" "$work/files/GAME.COM" "$work/files/README.TXT" ::/
  mcopy -i "$image" "$work/files/SETUP.EXE" ::/GAMES/
  if ((i % 10 == 0)); then mcopy -i "$image" "$(sample "$i")" ::/VIRUS.COM; fi
done

echo "making $cds CD images of $files_per_cd files each ..."
for ((i = 0; i < cds; i++)); do
  tree="$work/tree"
  mkdir -p "$tree"
  "$corpus_tool" tree "$tree/PROGRAMS" $((files_per_cd + i % 7)) 1024 307200 > /dev/null
  (cd "$tree/PROGRAMS/A0/B0" && zip -q -6 "$tree/ARCHIVE.ZIP" F1*)
  cp "$work/collection/disk$(printf %04d $((i % floppies)))".img "$tree/FLOPPY.IMG"
  mkdir -p "$tree/INCOMING"
  cp "$(sample $((i + 3)))" "$tree/INCOMING/TROJAN.COM"
  xorriso -as mkisofs -quiet -J -R -o "$work/collection/cd$(printf %03d "$i").iso" "$tree" 2> /dev/null
  rm -rf "$tree"
done

# The images of one size: the first FLOPPIES floppies and CDS CD images.
list() {
  find "$work/collection" -name 'disk*.img' | sort | head -n "$1"
  find "$work/collection" -name 'cd*.iso' | sort | head -n "$2"
}
with_xargs() {
  list "$1" "$2" | tr '\n' '\0' |
    xargs -0 -P "$jobs" -n 1 sh -c \
      '"$0" --batch --quiet --home "$1" --json "$2/$(basename "$3").jsonl" "$3" -a' \
      "$retroscan" "$build/data" "$work/out" || [ $? -eq 123 ]
}
with_parallel() {
  list "$1" "$2" |
    parallel -j "$jobs" "$retroscan" --batch --quiet --home "$build/data" --json "$work/out/{/}.jsonl" {} -a ||
    true
}

# Every image of the size ran to its end, and every sample in it was found:
# one in every tenth floppy; in a CD its own, and its floppy's if that has one.
check() {
  local images=$(($1 + $2)) ended found planted=$((($1 + 9) / 10 + $2)) i
  for ((i = 0; i < $2; i++)); do
    if (((i % floppies) % 10 == 0)); then planted=$((planted + 1)); fi
  done
  ended=$(cat "$work/out"/*.jsonl | grep -c '"record":"end","status":[03],' || true)
  found=$(cat "$work/out"/*.jsonl | grep -c '"record":"infected_file"' || true)
  [ "$ended" -eq "$images" ] || { echo "only $ended of $images runs ended with 0 or 3" >&2; exit 1; }
  [ "$found" -eq "$planted" ] || { echo "$found finds of $planted samples planted" >&2; exit 1; }
}

now() { date +%s.%N; }
best_of_3() {  # best_of_3 FORM FLOPPIES CDS: the fastest of three runs, in seconds
  local best="" start end took
  "$1" "$2" "$3"  # warms the page cache
  for run in 1 2 3; do
    rm -f "$work/out"/*.jsonl
    start=$(now)
    "$1" "$2" "$3"
    end=$(now)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  check "$2" "$3"
  echo "$best"
}
size_of() { list "$1" "$2" | tr '\n' '\0' | du -cb --files0-from=- | tail -1 | cut -f1; }

printf 'processes at a time: %d\n' "$jobs"
printf '%-9s %9s %5s %9s %9s %10s %8s\n' runner floppies CDs MB seconds images/s MB/s
for form in with_xargs with_parallel; do
  for size in half whole; do
    f=$floppies c=$cds
    if [ "$size" = half ]; then f=$((floppies / 2)) c=$((cds / 2)); fi
    took=$(best_of_3 "$form" "$f" "$c")
    bytes=$(size_of "$f" "$c")
    printf '%-9s %9d %5d %9.0f %9.2f %10.0f %8.0f\n' "${form#with_}" "$f" "$c" "$(echo "$bytes / 1000000" | bc -l)" \
      "$took" "$(echo "($f + $c) / $took" | bc -l)" "$(echo "$bytes / 1000000 / $took" | bc -l)"
  done
done

# The memory of one CD's run, the largest kind of image here.
peak=$( (/usr/bin/time -f %M "$retroscan" --batch --quiet --home "$build/data" \
  "$(find "$work/collection" -name 'cd*.iso' | sort | head -1)" -a || true) 2>&1 | tail -1)
printf 'peak memory of one CD image'"'"'s run: %d KB\n' "$peak"
