#!/usr/bin/env bash
# Times the signature engines beside the tables over the corpus of
# walk_bench.sh (every file, -a, warm cache), each against the tool alone on
# the same files, in the same run:
#   - --yara with the 73 rows of the virus table as rules (corpus_tool rules)
#     against yara -r -p 1 (one thread, as the scan has);
#   - --clamav with the same rows as ClamAV's logical signatures
#     (corpus_tool signatures) against clamscan -r, both with ClamAV's
#     unpacking of archives off;
#   - --clamd against a clamd of that database started here on a socket of
#     its own, fresh for each timed run, and once more with the hashes of the
#     clean files it keeps from the run before;
#   - the scan alone, for what the engines add to it.
# Peak memory of each from GNU time. Usage:
#   bench/engines_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-rel}"
files="${2:-5000}"
retroscan="$build/retroscan"
corpus_tool="$build/bench/corpus_tool"
for tool in "$retroscan" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "no $tool: build it first (Release)" >&2; exit 2; }
done
for tool in yara clamscan clamd /usr/bin/time bc; do
  command -v "$tool" > /dev/null || { echo "no $tool: scripts/deps.sh bench test installs it" >&2; exit 2; }
done

work="$(mktemp -d /tmp/engines-bench-XXXXXX)"
clamd_pid=""
finish() {
  if [ -n "$clamd_pid" ]; then kill "$clamd_pid" 2> /dev/null || true; wait "$clamd_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
tree="$work/tree"
echo "building $files files of 1 KB to 300 KB ..."
"$corpus_tool" tree "$tree" "$files" 1024 307200
bytes=$(du -sb "$tree" | cut -f1)
"$corpus_tool" rules > "$work/rules.yar"
mkdir "$work/db"
"$corpus_tool" signatures > "$work/db/rows.ldb"

now() { date +%s.%N; }
best_of() {  # best_of N command...: the fastest of N runs, in seconds
  local n=$1 best=""; shift
  for ((r = 0; r < n; r++)); do
    local start end took
    start=$(now); "$@" > /dev/null 2>&1 || true; end=$(now)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}
peak_kb() {  # peak_kb command...: the most memory it held, in KB
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
}
ratio() { echo "$1 / $2" | bc -l; }

# Each command as words, for best_of and for GNU time alike.
scan=("$retroscan" --batch --home "$build/data" --drive "C:=$tree")
yara_alone=(yara -r -p 1 "$work/rules.yar" "$tree")
clamscan_alone=(clamscan --no-summary --infected --scan-archive=no -r -d "$work/db" "$tree")

# A clamd of the same database, with its unpacking of archives off. clamd
# keeps the hashes of clean files it scanned, so each timed run gets a
# clamd of its own; one more run shows what that cache gives a second run.
cat > "$work/clamd.conf" <<CONF
LocalSocket $work/clamd.sock
DatabaseDirectory $work/db
Foreground yes
LogFile $work/clamd.log
TemporaryDirectory $work
ScanArchive no
CONF
start_clamd() {
  rm -f "$work/clamd.sock"
  clamd -c "$work/clamd.conf" > /dev/null 2>&1 &
  clamd_pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -S "$work/clamd.sock" ] && return 0
    sleep 0.1
  done
  echo "clamd did not start (see $work/clamd.log)" >&2
  exit 2
}
stop_clamd() {
  kill "$clamd_pid" 2> /dev/null || true
  wait "$clamd_pid" 2> /dev/null || true
  clamd_pid=""
}
scan_fresh_clamd() {  # one scan through a clamd started for it
  start_clamd
  local start end
  start=$(now); "${scan[@]}" --clamd "$work/clamd.sock" C:\\ -a > /dev/null 2>&1 || true; end=$(now)
  stop_clamd
  echo "$end - $start" | bc -l
}

find "$tree" -type f -print0 | xargs -0 cat > /dev/null
plain=$(best_of 5 "${scan[@]}" C:\\ -a)
with_yara=$(best_of 3 "${scan[@]}" --yara "$work/rules.yar" C:\\ -a)
yara_time=$(best_of 3 "${yara_alone[@]}")
with_clamav=$(best_of 3 "${scan[@]}" --clamav "$work/db" C:\\ -a)
clamscan_time=$(best_of 3 "${clamscan_alone[@]}")
with_clamd=""
for ((r = 0; r < 3; r++)); do
  took=$(scan_fresh_clamd)
  if [ -z "$with_clamd" ] || [ "$(echo "$took < $with_clamd" | bc -l)" = 1 ]; then with_clamd=$took; fi
done
start_clamd
"${scan[@]}" --clamd "$work/clamd.sock" C:\\ -a > /dev/null 2>&1 || true
clamd_again=$(best_of 3 "${scan[@]}" --clamd "$work/clamd.sock" C:\\ -a)

printf 'corpus: %d files, %d MB, every file examined (-a); %d cores, one thread each\n' \
  "$files" $((bytes / 1048576)) "$(nproc)"
printf 'scan alone                      %8.3f s                      peak %7d KB\n' "$plain" \
  "$(peak_kb "${scan[@]}" C:\\ -a)"
printf 'scan --yara (73 rules)          %8.3f s   %.2f x yara -p 1    peak %7d KB\n' "$with_yara" \
  "$(ratio "$with_yara" "$yara_time")" "$(peak_kb "${scan[@]}" --yara "$work/rules.yar" C:\\ -a)"
printf 'yara -r -p 1                    %8.3f s                      peak %7d KB\n' "$yara_time" \
  "$(peak_kb "${yara_alone[@]}")"
printf 'scan --clamav (73 signatures)   %8.3f s   %.2f x clamscan     peak %7d KB\n' "$with_clamav" \
  "$(ratio "$with_clamav" "$clamscan_time")" "$(peak_kb "${scan[@]}" --clamav "$work/db" C:\\ -a)"
printf 'clamscan -r                     %8.3f s                      peak %7d KB\n' "$clamscan_time" \
  "$(peak_kb "${clamscan_alone[@]}")"
printf 'scan --clamd, a fresh clamd     %8.3f s   %.2f x clamscan     peak %7d KB (clamd: %d KB)\n' "$with_clamd" \
  "$(ratio "$with_clamd" "$clamscan_time")" "$(peak_kb "${scan[@]}" --clamd "$work/clamd.sock" C:\\ -a)" \
  "$(awk '/VmHWM/ {print $2}' "/proc/$clamd_pid/status")"
printf 'scan --clamd, files seen before %8.3f s   %.2f x clamscan\n' "$clamd_again" \
  "$(ratio "$clamd_again" "$clamscan_time")"
