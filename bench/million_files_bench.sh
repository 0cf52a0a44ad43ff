#!/usr/bin/env bash
# Times the batch scan of one folder of empty program files at growing sizes
# (by default 250,000, 500,000 and 1,000,000), with the peak memory from GNU
# time: the cost of a folder of many entries, listed and walked whole. The
# files are named as DOS names them (F0000001.COM), so that each is also
# opened and examined. Each size is the folder of the size before with files
# added; a run over it first warms the kernel's caches, then the best of two
# is kept.
#
# Usage: bench/million_files_bench.sh [BUILD_DIR] [FILES...]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(250000 500000 1000000)
retroscan="$build/retroscan"
[ -x "$retroscan" ] || { echo "no $retroscan: build it first (Release)" >&2; exit 2; }
for tool in /usr/bin/time python3 bc; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh bench)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder="$work/many"
mkdir "$folder"

# Files from `from` up to `to`, empty.
add_files() {
  python3 - "$folder" "$1" "$2" << 'EOF'
import os, sys
folder, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for n in range(start, end):
    os.close(os.open(os.path.join(folder, "F%07d.COM" % n), os.O_CREAT | os.O_WRONLY, 0o644))
EOF
}

# One run: "seconds peak_kb"; the run must have counted every file.
scan() {
  local out
  out=$(/usr/bin/time -f '%e %M' -o "$work/time" "$retroscan" --batch --home "$build/data" --drive "C:=$folder" 'C:\')
  case "$out" in
    *"summary	files=$1	"*) ;;
    *) echo "the run did not count $1 files: $out" >&2; exit 1 ;;
  esac
  cat "$work/time"
}

printf '%10s %9s %12s %9s %14s\n' files seconds files/s "peak MB" "peak B/file"
made=0
for size in "${sizes[@]}"; do
  add_files "$made" "$size"
  made=$size
  scan "$size" > /dev/null
  best="" peak=""
  for run in 1 2; do
    read -r took kb < <(scan "$size")
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
    if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  printf '%10d %9.2f %12.0f %9.1f %14.0f\n' "$size" "$best" "$(echo "$size / $best" | bc -l)" \
    "$(echo "$peak / 1024" | bc -l)" "$(echo "$peak * 1024 / $size" | bc -l)"
done
