#!/usr/bin/env bash
# Times the headless scan of every file (-a) against cat of the same files,
# and against yara with the virus table as rules, each pair in one run:
#   - a corpus of FILES program files of 1 KB to 300 KB, warm cache;
#   - the same with a cold cache (the page cache dropped before each timed
#     run; only as root, skipped otherwise), on every core and on two
#     (taskset -c 0,1), with the files read ahead through io_uring (the
#     default), by reader threads (RETROSCAN_READ_AHEAD=threads) and not at
#     all (RETROSCAN_READ_AHEAD=off);
#   - yara on one thread and on every core (when yara is installed:
#     scripts/deps.sh bench);
#   - a tree of 100,000 small files, with the system calls per file counted;
#   - the corpus inside a FAT16 hard-disk image, warm and cold, and cold in
#     one written in a shuffled order, so that a folder's files lie apart
#     (what the FAT drive's read-ahead hints are for);
#   - a FAT32 volume of 1 TiB (a sparse file, 128 MiB in each table) holding
#     a hundred files: the scan's time, memory and bytes read;
#   - the corpus scanned in an 80 x 25 terminal (tmux), without and with every
#     file name shown.
# Peak memory of each scan comes from GNU time. Usage:
#   bench/walk_bench.sh [BUILD_DIR] [FILES] [SMALL_FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-rel}"
files="${2:-5000}"
small_files="${3:-100000}"
retroscan="$build/retroscan"
corpus_tool="$build/bench/corpus_tool"
for tool in "$retroscan" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "no $tool: build it first (Release)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'tmux -L walkbench kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tree="$work/tree"
small="$work/small"

echo "building $files files of 1 KB to 300 KB and $small_files of 512 bytes to 16 KB ..."
"$corpus_tool" tree "$tree" "$files" 1024 307200
"$corpus_tool" tree "$small" "$small_files" 512 16384
bytes=$(du -sb "$tree" | cut -f1)
small_bytes=$(du -sb "$small" | cut -f1)

now() { date +%s.%N; }
cold=0
[ "$(id -u)" -eq 0 ] && cold=1
drop_cache() { sync; echo 3 > /proc/sys/vm/drop_caches; }
best_of() {  # best_of N warm|cold command...: the fastest of N runs, in seconds
  local n=$1 cache=$2 best=""; shift 2
  for ((r = 0; r < n; r++)); do
    local start end took
    [ "$cache" = cold ] && drop_cache
    start=$(now); "$@" > /dev/null; end=$(now)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}
ratio() { echo "$1 / $2" | bc -l; }

cat_tree() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
scan_drive() { "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -a; }
scan_with() { RETROSCAN_READ_AHEAD=$1 scan_drive "$2"; }  # scan_with MODE DRIVE
all_cores=$(taskset -pc $$ | sed 's/.*: //')
peak_kb() {  # peak_kb DRIVE [cold]: the most memory a scan of it held, in KB
  [ "${2:-}" = cold ] && drop_cache
  /usr/bin/time -f %M "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -a 2>&1 > /dev/null | tail -1
}

cat_tree "$tree"
cat_time=$(best_of 5 warm cat_tree "$tree")
scan_time=$(best_of 5 warm scan_drive "$tree")
scan_peak=$(peak_kb "$tree")

if [ "$cold" = 1 ]; then
  cold_cat=$(best_of 3 cold cat_tree "$tree")
  cold_scan=$(best_of 3 cold scan_drive "$tree")
  cold_threads=$(best_of 3 cold scan_with threads "$tree")
  cold_off=$(best_of 3 cold scan_with off "$tree")
  cold_peak=$(peak_kb "$tree" cold)
  # On two cores: this shell and what it starts.
  taskset -pc 0,1 $$ > /dev/null
  two_cat=$(best_of 3 cold cat_tree "$tree")
  two_scan=$(best_of 3 cold scan_drive "$tree")
  two_threads=$(best_of 3 cold scan_with threads "$tree")
  two_off=$(best_of 3 cold scan_with off "$tree")
  taskset -pc "$all_cores" $$ > /dev/null
fi

yara_bin="$(command -v yara || true)"
if [ -n "$yara_bin" ]; then
  "$corpus_tool" rules > "$work/rules.yar"
  cat_tree "$tree"
  yara_one=$(best_of 3 warm "$yara_bin" -r -p 1 "$work/rules.yar" "$tree")
  yara_all=$(best_of 3 warm "$yara_bin" -r -p "$(nproc)" "$work/rules.yar" "$tree")
fi

# The small files: time, memory, and the system calls the scan makes beyond
# those of a scan of an empty folder, per file.
cat_tree "$small"
small_cat=$(best_of 5 warm cat_tree "$small")
small_scan=$(best_of 5 warm scan_drive "$small")
small_peak=$(peak_kb "$small")
mkdir -p "$work/empty"
count_calls() {  # count_calls FOLDER: "total name=count ..." for the six most frequent
  strace -f -o "$work/trace" "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ -a > /dev/null
  sed -nE 's/^[0-9]+ +([a-z_0-9]+)\(.*/\1/p' "$work/trace" | sort | uniq -c | sort -rn > "$work/calls"
  echo "$(awk '{n += $1} END {print n}' "$work/calls") $(head -6 "$work/calls" | awk '{printf "%s=%s ", $2, $1}')"
}
read -r empty_calls _ <<< "$(count_calls "$work/empty")"
read -r small_calls small_kinds <<< "$(count_calls "$small")"

# The corpus inside a FAT16 hard-disk image.
image="$work/disk.img"
megabytes=$(( bytes / 1048576 * 12 / 10 + 64 ))
[ "$megabytes" -le 2040 ] || megabytes=2040
truncate -s "${megabytes}M" "$image"
per_cluster=1
while (( megabytes * 2048 / per_cluster > 65000 )); do per_cluster=$((per_cluster * 2)); done
mkfs.fat -F 16 -S 512 -s "$per_cluster" "$image" > /dev/null
(cd "$tree" && MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" ./* ::/)
cat "$image" > /dev/null
cat_tree "$tree"
image_cat=$(best_of 5 warm cat_tree "$tree")
image_time=$(best_of 5 warm scan_drive "$image")
image_peak=$(peak_kb "$image")
if [ "$cold" = 1 ]; then
  image_cold_cat=$(best_of 3 cold cat_tree "$tree")
  image_cold=$(best_of 3 cold scan_drive "$image")
  image_cold_peak=$(peak_kb "$image" cold)
fi
# The same files written in a shuffled order: each folder's files lie
# apart, among those of the other folders.
shuffled="$work/shuffled.img"
truncate -s "${megabytes}M" "$shuffled"
mkfs.fat -F 16 -S 512 -s "$per_cluster" "$shuffled" > /dev/null
(cd "$tree" && find . -mindepth 1 -type d -printf '%P\n' | sort | while read -r folder; do
  MTOOLS_SKIP_CHECK=1 mmd -i "$shuffled" "::/$folder"
done)
(cd "$tree" && find . -type f -printf '%P\n' | shuf --random-source=<(yes) | while read -r file; do
  MTOOLS_SKIP_CHECK=1 mcopy -i "$shuffled" "$file" "::/$file"
done)
if [ "$cold" = 1 ]; then
  shuffled_cold=$(best_of 3 cold scan_drive "$shuffled")
fi

# A large FAT32 volume, nearly empty: a scan reads only the pieces of its
# table that its chains lie in.
large="$work/large.img"
truncate -s 1T "$large"
mkfs.fat -F 32 -S 512 -s 64 "$large" > /dev/null
# shellcheck disable=SC2016 # $0 and $@ are the inner shell's
find "$tree" -type f | sort | sed -n 1,100p | MTOOLS_SKIP_CHECK=1 xargs sh -c 'mcopy -i "$0" "$@" ::/' "$large"
large_read_kb() {  # the bytes a scan of the large volume read, in KB
  strace -f -e trace=pread64,read -o "$work/large.trace" "$retroscan" --batch --home "$build/data" \
    --drive "C:=$large" C:\\ -a > /dev/null
  grep -E '^[0-9]+ +pread64\(' "$work/large.trace" |
    sed -nE 's/.*= ([0-9]+)$/\1/p' | awk '{n += $1} END {printf "%d", n / 1024}'
}
large_time=$(best_of 3 warm scan_drive "$large")
large_peak=$(peak_kb "$large")
large_kb=$(large_read_kb)
if [ "$cold" = 1 ]; then
  large_cold=$(best_of 3 cold scan_drive "$large")
fi

# The same scan drawn in a terminal, without and with every file name shown.
terminal_scan() {  # terminal_scan SWITCHES: seconds the program ran in an 80 x 25 tmux pane
  local out="$work/took" script="$work/run.sh"
  cat > "$script" <<SCRIPT
#!/usr/bin/env bash
start=\$(date +%s.%N)
"$retroscan" --home "$build/data" --drive "C:=$tree" --keys '   {ESC}' C:\\\\ -a $1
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

printf 'corpus: %d files, %d MB; small files: %d files, %d MB; %d cores\n' \
  "$files" $((bytes / 1048576)) "$small_files" $((small_bytes / 1048576)) "$(nproc)"
printf 'cat of the files, warm         %8.3f s\n' "$cat_time"
printf 'scan, warm                     %8.3f s   %.2f x cat    peak %d KB\n' "$scan_time" \
  "$(ratio "$scan_time" "$cat_time")" "$scan_peak"
if [ "$cold" = 1 ]; then
  printf 'cat of the files, cold         %8.3f s\n' "$cold_cat"
  printf 'scan, cold                     %8.3f s   %.2f x cat cold    peak %d KB\n' "$cold_scan" \
    "$(ratio "$cold_scan" "$cold_cat")" "$cold_peak"
  printf 'scan, cold, reader threads     %8.3f s   %.2f x cat cold\n' "$cold_threads" "$(ratio "$cold_threads" "$cold_cat")"
  printf 'scan, cold, no read-ahead      %8.3f s   %.2f x cat cold\n' "$cold_off" "$(ratio "$cold_off" "$cold_cat")"
  printf 'cat, cold, two cores           %8.3f s\n' "$two_cat"
  printf 'scan, cold, two cores          %8.3f s   %.2f x cat cold on two cores\n' "$two_scan" \
    "$(ratio "$two_scan" "$two_cat")"
  printf 'scan, cold, two cores, threads %8.3f s   %.2f x\n' "$two_threads" "$(ratio "$two_threads" "$two_cat")"
  printf 'scan, cold, two cores, no r-a  %8.3f s   %.2f x\n' "$two_off" "$(ratio "$two_off" "$two_cat")"
else
  echo "cold cache: skipped (dropping the page cache needs root)"
fi
if [ -n "$yara_bin" ]; then
  printf 'yara -p 1                      %8.3f s   scan %.1f x faster\n' "$yara_one" "$(ratio "$yara_one" "$scan_time")"
  printf 'yara -p %-3d                    %8.3f s   scan %.1f x faster\n' "$(nproc)" "$yara_all" \
    "$(ratio "$yara_all" "$scan_time")"
else
  echo "yara: skipped (not installed; scripts/deps.sh bench installs it)"
fi
printf 'cat of the small files         %8.3f s\n' "$small_cat"
printf 'scan of the small files        %8.3f s   %.2f x cat    peak %d KB\n' "$small_scan" \
  "$(ratio "$small_scan" "$small_cat")" "$small_peak"
printf 'system calls per small file    %8.2f   (%s)\n' \
  "$(ratio "$((small_calls - empty_calls))" "$small_files")" "$small_kinds"
printf 'cat of the files, again        %8.3f s\n' "$image_cat"
printf 'FAT16 image scan               %8.3f s   %.2f x cat    %.2f x the folder    peak %d KB\n' "$image_time" \
  "$(ratio "$image_time" "$image_cat")" "$(ratio "$image_time" "$scan_time")" "$image_peak"
if [ "$cold" = 1 ]; then
  printf 'FAT16 image scan, cold         %8.3f s   %.2f x cat cold (%.3f s)    peak %d KB\n' "$image_cold" \
    "$(ratio "$image_cold" "$image_cold_cat")" "$image_cold_cat" "$image_cold_peak"
  printf 'FAT16 image, shuffled, cold    %8.3f s   %.2f x cat cold\n' "$shuffled_cold" \
    "$(ratio "$shuffled_cold" "$image_cold_cat")"
fi
printf 'FAT32 1 TiB, 100 files         %8.3f s   peak %d KB    %d KB read\n' "$large_time" "$large_peak" "$large_kb"
if [ "$cold" = 1 ]; then
  printf 'FAT32 1 TiB, 100 files, cold   %8.3f s\n' "$large_cold"
fi
printf 'terminal, quiet                %8.3f s\n' "$quiet_time"
printf 'terminal, every name           %8.3f s   %.2f x quiet\n' "$names_time" "$(ratio "$names_time" "$quiet_time")"
