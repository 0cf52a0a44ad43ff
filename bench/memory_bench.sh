#!/usr/bin/env bash
# Peak memory of the scan over the shapes that make it grow: a folder of a
# million empty files (8.3 names, and long names that all need aliases), a
# tree of a million files in 1,100 folders, ZIPs of 200,000 and of a
# million one-byte members, a chain of ZIPs nested four deep, a FAT32 volume
# of millions of clusters, and a nested ZIP bomb of 128 GB. Each shape is
# scanned once, headless (--batch C:\ -a --json), under GNU time; the line
# gives its peak resident memory, its time, the most its unnamed temporary
# files held (sampled ten times a second from /proc, so a little less than
# their true peak), and the counts of the JSON summary, which say that every
# entry was examined or recorded.
#
# Usage: bench/memory_bench.sh [BUILD_DIR] [WORK_DIR] [SHAPE ...]
# The shapes are built once in WORK_DIR (default: a folder under /tmp kept
# between runs, as building them takes minutes) and used again after that.
# SHAPE is any of: folder folder-long tree zip-200k zip-1m nested fat32 bomb.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
work="${2:-/tmp/retroscan-memory-shapes}"
shift $(( $# > 2 ? 2 : $# ))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(folder folder-long tree zip-200k zip-1m nested fat32 bomb)
retroscan="$build/retroscan"
[ -x "$retroscan" ] || { echo "no $retroscan: build it first (Release)" >&2; exit 2; }
for tool in python3 mkfs.fat mcopy mmd; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (python3, dosfstools, mtools)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/deps.sh bench)" >&2; exit 2; }
shapes_tool="$top/tests/support/memory_shapes.py"
mkdir -p "$work"
export MTOOLS_SKIP_CHECK=1

# Builds a shape into $work/NAME unless it is there; a shape cut short by an
# interruption is built again.
build_shape() {
  local name=$1 place="$work/$1"
  [ -e "$place/.done" ] && return
  rm -rf "$place"
  mkdir -p "$place"
  echo "building $name ..." >&2
  case "$name" in
    folder) python3 "$shapes_tool" folder "$place/c" 1000000 ;;
    folder-long) python3 "$shapes_tool" folder "$place/c" 1000000 long ;;
    tree) python3 "$shapes_tool" tree "$place/c" 100 1000 ;;
    zip-200k) mkdir "$place/c" && python3 "$shapes_tool" zip "$place/c/members.zip" 200000 ;;
    zip-1m) mkdir "$place/c" && python3 "$shapes_tool" zip "$place/c/members.zip" 1000000 ;;
    nested) mkdir "$place/c" && python3 "$shapes_tool" nested "$place/c/nested.zip" 4 100000 ;;
    bomb) mkdir "$place/c" && python3 "$shapes_tool" bomb "$place/c/bomb.zip" 32 4000000000 ;;
    fat32)
      # 64 GiB of 4 KiB clusters (16 million), sparse but for its tables:
      # 2,000 small files in a folder and one file of 64 MiB.
      mkfs.fat -F 32 -s 8 -C "$place/fat32.img" $((64 * 1024 * 1024)) > /dev/null
      mkdir "$place/files"
      python3 "$shapes_tool" folder "$place/files" 2000
      head -c $((64 << 20)) /dev/zero > "$place/big.bin"
      mmd -i "$place/fat32.img" ::/GAMES
      mcopy -i "$place/fat32.img" "$place/files"/* ::/GAMES/
      mcopy -i "$place/fat32.img" "$place/big.bin" ::/
      rm -rf "$place/files" "$place/big.bin"
      ;;
    *) echo "unknown shape $name" >&2; exit 2 ;;
  esac
  touch "$place/.done"
}

# The counts of the JSON summary and how many things were not examined.
summary_counts() {
  python3 - "$1" << 'EOF'
import json, sys
summary = {}
not_examined = 0
for line in open(sys.argv[1]):
    record = json.loads(line)
    if record["record"] == "summary":
        summary = record
    elif record["record"] == "not_examined":
        not_examined += 1
print("directories %d, files %d, not examined %d" % (summary.get("directories", 0), summary.get("files", 0),
                                                     not_examined))
EOF
}

# The most KB the unnamed temporary files of the scan that the GNU time of
# process TIMER runs held at once, until the scan ends.
temporary_peak() {
  local timer=$1 scan="" state="" peak=0 total fd
  while :; do
    if [ -z "$scan" ]; then
      read -r _ _ state _ 2> /dev/null < "/proc/$timer/stat" || break
      [ "$state" != Z ] || break
      scan=$(cat "/proc/$timer/task/$timer/children" 2> /dev/null || true)
      scan=${scan%% *}
    fi
    [ -z "$scan" ] || [ -d "/proc/$scan" ] || break
    total=0
    for fd in "/proc/$scan"/fd/*; do
      [[ "$(readlink "$fd" 2> /dev/null)" == *" (deleted)" ]] || continue
      total=$((total + $(stat -L -c %s "$fd" 2> /dev/null || echo 0)))
    done
    [ "$total" -le "$peak" ] || peak=$total
    sleep 0.1
  done
  echo $((peak / 1024))
}

printf '%-12s %10s %9s %12s   %s\n' shape "peak KB" "time s" "temp KB" "JSON summary"
for name in "${shapes[@]}"; do
  build_shape "$name"
  drive="$work/$name/c"
  [ "$name" = fat32 ] && drive="$work/$name/fat32.img"
  json="$work/$name.jsonl"
  /usr/bin/time -o "$work/$name.time" -f '%M %e' "$retroscan" --batch --home "$build/data" --json "$json" \
    --drive "C:=$drive:ro" 'C:\' -a > /dev/null 2> "$work/$name.err" &
  timer=$!
  temporary=$(temporary_peak "$timer")
  wait "$timer" || true
  measured=$(tail -1 "$work/$name.time")
  read -r peak seconds <<< "$measured"
  printf '%-12s %10s %9s %12s   %s\n' "$name" "$peak" "$seconds" "$temporary" "$(summary_counts "$json")"
done
