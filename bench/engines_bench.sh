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
#     its own;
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
  [ -n "$clamd_pid" ] && kill "$clamd_pid" 2> /dev/null && wait "$clamd_pid" 2> /dev/null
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

scan() { "$retroscan" --batch --home "$build/data" --drive "C:=$tree" "$@" C:\\ -a; }
yara_alone() { yara -r -p 1 "$work/rules.yar" "$tree"; }
clamscan_alone() { clamscan --no-summary --infected --scan-archive=no -r -d "$work/db" "$tree"; }

# A clamd of the same database, with its unpacking of archives off.
cat > "$work/clamd.conf" <<CONF
LocalSocket $work/clamd.sock
DatabaseDirectory $work/db
Foreground yes
LogFile $work/clamd.log
TemporaryDirectory $work
ScanArchive no
CONF
clamd -c "$work/clamd.conf" > /dev/null 2>&1 &
clamd_pid=$!
for ((i = 0; i < 600 && ! -S "$work/clamd.sock"; i++)); do sleep 0.1; done
[ -S "$work/clamd.sock" ] || { echo "clamd did not start (see $work/clamd.log)" >&2; exit 2; }

find "$tree" -type f -print0 | xargs -0 cat > /dev/null
plain=$(best_of 5 scan)
with_yara=$(best_of 3 scan --yara "$work/rules.yar")
yara_time=$(best_of 3 yara_alone)
with_clamav=$(best_of 3 scan --clamav "$work/db")
clamscan_time=$(best_of 3 clamscan_alone)
with_clamd=$(best_of 3 scan --clamd "$work/clamd.sock")

printf 'corpus: %d files, %d MB, every file examined (-a); %d cores, one thread each\n' \
  "$files" $((bytes / 1048576)) "$(nproc)"
printf 'scan alone                     %8.3f s                      peak %6d KB\n' "$plain" "$(peak_kb scan)"
printf 'scan --yara (73 rules)         %8.3f s   %.2f x yara -p 1    peak %6d KB\n' "$with_yara" \
  "$(ratio "$with_yara" "$yara_time")" "$(peak_kb scan --yara "$work/rules.yar")"
printf 'yara -r -p 1                   %8.3f s                      peak %6d KB\n' "$yara_time" "$(peak_kb yara_alone)"
printf 'scan --clamav (73 signatures)  %8.3f s   %.2f x clamscan     peak %6d KB\n' "$with_clamav" \
  "$(ratio "$with_clamav" "$clamscan_time")" "$(peak_kb scan --clamav "$work/db")"
printf 'clamscan -r                    %8.3f s                      peak %6d KB\n' "$clamscan_time" \
  "$(peak_kb clamscan_alone)"
printf 'scan --clamd                   %8.3f s   %.2f x clamscan     peak %6d KB\n' "$with_clamd" \
  "$(ratio "$with_clamd" "$clamscan_time")" "$(peak_kb scan --clamd "$work/clamd.sock")"
