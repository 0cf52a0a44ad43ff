#!/usr/bin/env bash
# Times the headless scan of every file (-a) of the performance corpus packed
# as a ZIP (stored, and deflated) and as an ISO 9660 image, against bsdtar
# extracting the same archive to /dev/null, each pair in one run; and the scan
# of the unpacked folder with containers and with --no-containers, which must
# cost the same. Peak memory of each scan comes from GNU time. Usage:
#   bench/containers_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-rel}"
files="${2:-5000}"
retroscan="$build/retroscan"
corpus_tool="$build/bench/corpus_tool"
for tool in "$retroscan" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "no $tool: build it first (Release)" >&2; exit 2; }
done
for tool in bsdtar zip xorriso; do
  command -v "$tool" > /dev/null || { echo "no $tool: scripts/deps.sh test installs it" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
echo "building $files files of 1 KB to 300 KB ..."
"$corpus_tool" tree "$tree" "$files" 1024 307200
bytes=$(du -sb "$tree" | cut -f1)
for kind in stored deflated iso; do mkdir -p "$work/$kind"; done
(cd "$tree" && zip -q -r -0 "$work/stored/corpus.zip" .)
(cd "$tree" && zip -q -r -6 "$work/deflated/corpus.zip" .)
xorriso -as mkisofs -quiet -J -R -o "$work/iso/corpus.iso" "$tree" 2> /dev/null

now() { date +%s.%N; }
best_of() {  # best_of N command...: the fastest of N runs, in seconds
  local n=$1 best=""; shift
  for ((r = 0; r < n; r++)); do
    local start end took
    start=$(now); "$@" > /dev/null; end=$(now)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}
ratio() { echo "$1 / $2" | bc -l; }
scan_drive() { "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -a "${@:2}"; }
peak_kb() {  # peak_kb FOLDER: the most memory a scan of it held, in KB
  /usr/bin/time -f %M "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -a 2>&1 > /dev/null | tail -1
}
extract() { bsdtar -xOf "$1" > /dev/null; }

printf 'corpus: %d files, %d MB; %d cores\n' "$files" $((bytes / 1048576)) "$(nproc)"
folder_plain=$(best_of 5 scan_drive "$tree" --no-containers)
folder_walked=$(best_of 5 scan_drive "$tree")
printf 'folder, --no-containers        %8.3f s\n' "$folder_plain"
printf 'folder, containers on          %8.3f s   %.2f x --no-containers\n' "$folder_walked" \
  "$(ratio "$folder_walked" "$folder_plain")"
for kind in stored deflated iso; do
  archive=$(ls "$work/$kind"/corpus.*)
  cat "$archive" > /dev/null
  tar_time=$(best_of 3 extract "$archive")
  scan_time=$(best_of 3 scan_drive "$work/$kind")
  printf '%-8s %4d MB  bsdtar -xOf %8.3f s   scan %8.3f s   %.2f x bsdtar   peak %d KB\n' "$kind" \
    $(($(stat -c %s "$archive") / 1048576)) "$tar_time" "$scan_time" "$(ratio "$scan_time" "$tar_time")" \
    "$(peak_kb "$work/$kind")"
done
