#!/usr/bin/env bash
# Times the scan of a tree of 10,000 program files (1 KB to 300 KB) against
# cat of the same files, warm cache, in one run; then the same with every file
# name drawn in a real terminal (tmux), and the same files inside a FAT16
# image. Usage: bench/walk_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-rel}"
files="${2:-10000}"
retroscan="$build/retroscan"
[ -x "$retroscan" ] || { echo "no $retroscan: build it first (Release)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'tmux -L walkbench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tree="$work/tree"

# 100 folders of files; sizes spread over 1 KB to 300 KB, the same each run.
echo "building $files files ..."
head -c $((300 * 1024)) /dev/urandom > "$work/block"
for ((i = 0; i < files; i++)); do
  folder="$tree/D$((i % 100))"
  [ -d "$folder" ] || mkdir -p "$folder"
  kb=$(( 1 + (i * 7919) % 300 ))
  ext=$([ $((i % 2)) -eq 0 ] && echo COM || echo EXE)
  head -c $((kb * 1024)) "$work/block" > "$folder/F$i.$ext"
done
bytes=$(du -sb "$tree" | cut -f1)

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

cat_tree() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
scan_tree() { "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -e; }

cat_tree "$tree"  # warm the page cache
cat_time=$(best_of 5 cat_tree "$tree")
scan_time=$(best_of 5 scan_tree "$tree")

# The same scan drawn in a terminal, without and with every file name shown.
terminal_scan() {  # terminal_scan SWITCHES: seconds the program ran in an 80 x 25 tmux pane
  local out="$work/took" script="$work/run.sh"
  cat > "$script" <<SCRIPT
#!/usr/bin/env bash
start=\$(date +%s.%N)
"$retroscan" --home "$build/data" --drive "C:=$tree" --keys '   {ESC}' C:\\\\ -e $1
end=\$(date +%s.%N)
echo "\$end - \$start" | bc -l > "$out"
SCRIPT
  chmod +x "$script"
  rm -f "$out"
  tmux -L walkbench new-session -d -x 80 -y 25 "$script"
  while [ ! -s "$out" ]; do sleep 0.2; done
  tmux -L walkbench kill-server 2>/dev/null || true
  cat "$out"
}
quiet_time=$(terminal_scan "")
names_time=$(terminal_scan "-f")

# The same files inside a FAT16 hard-disk image.
image="$work/disk.img"
megabytes=$(( bytes / 1048576 * 12 / 10 + 64 ))
[ "$megabytes" -le 2040 ] || megabytes=2040
truncate -s "${megabytes}M" "$image"
mkfs.fat -F 16 -S 512 -s 64 "$image" > /dev/null
(cd "$tree" && MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" ./* ::/)
scan_image() { "$retroscan" --batch --home "$build/data" --drive "C:=$image" C:\\ -e; }
cat "$image" > /dev/null
image_time=$(best_of 5 scan_image)

printf 'files %d, %d MB\n' "$files" $((bytes / 1048576))
printf 'cat of the files       %8.3f s\n' "$cat_time"
printf 'headless scan          %8.3f s   %.2f x cat\n' "$scan_time" "$(echo "$scan_time / $cat_time" | bc -l)"
printf 'terminal, quiet        %8.3f s\n' "$quiet_time"
printf 'terminal, every name   %8.3f s   %.2f x quiet\n' "$names_time" "$(echo "$names_time / $quiet_time" | bc -l)"
printf 'FAT16 image scan       %8.3f s   %.2f x folder\n' "$image_time" "$(echo "$image_time / $scan_time" | bc -l)"
