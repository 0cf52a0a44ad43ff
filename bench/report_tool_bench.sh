#!/usr/bin/env bash
# retroscan-report over a million records: the time and peak memory of each
# output, for a collection of runs with a record for every file examined, for
# one run whose every record is a find (every one a table row), one of
# container records and one of every kind in turn; then
# the page of 100,000 finds in headless Chromium: how long it takes to load
# and to sort and filter its largest table.
# Usage: bench/report_tool_bench.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
records="${2:-1000000}"
report="$build/retroscan-report"
[ -x "$report" ] || { echo "no $report: build it first (Release)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/deps.sh bench)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Peak resident memory in MB and wall time in seconds of one command.
measure() {
  local label="$1"
  shift
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  read -r kilobytes seconds < "$work/time"
  printf '%-48s %8.1f MB %8.2f s\n' "$label" "$(echo "$kilobytes / 1024" | bc -l)" "$seconds"
}

for mix in collection finds containers mixed; do
  python3 "$top/bench/report_records.py" "$mix" "$records" > "$work/$mix.jsonl"
  echo "$mix: $(wc -l < "$work/$mix.jsonl") records, $(du -m "$work/$mix.jsonl" | cut -f1) MB"
  cat "$work/$mix.jsonl" > /dev/null  # into the page cache
  measure "  --summary" "$report" "$work/$mix.jsonl"
  measure "  --csv" "$report" "$work/$mix.jsonl" --csv "$work/csv"
  measure "  --sarif" "$report" "$work/$mix.jsonl" --sarif "$work/$mix.sarif"
  measure "  --html" "$report" "$work/$mix.jsonl" --html "$work/$mix.html"
  echo "  page $(du -m "$work/$mix.html" | cut -f1) MB, SARIF $(du -m "$work/$mix.sarif" | cut -f1) MB"
done

python3 "$top/bench/report_records.py" finds 100002 > "$work/page.jsonl"
"$report" "$work/page.jsonl" --html "$work/page.html"
echo '[
  "Math.round(performance.getEntriesByType(\"navigation\")[0].loadEventEnd)",
  "(() => { const t = performance.now(); __t.sort(\"infected\", \"Host file\"); return Math.round(performance.now() - t); })()",
  "(() => { const t = performance.now(); __t.sort(\"infected\", \"Host file\"); return Math.round(performance.now() - t); })()",
  "(() => { const t = performance.now(); __t.filter(\"infected\", \"d31337\\\\\"); return Math.round(performance.now() - t); })()",
  "(() => { const t = performance.now(); __t.filter(\"infected\", \"archive 7\"); return Math.round(performance.now() - t); })()"
]' | python3 "$top/tests/report_tool/page_driver.py" "$work/page.html" > "$work/page.json"
python3 - "$work/page.json" <<'PY'
import json, sys
page = json.load(open(sys.argv[1]))
load, sort, again, one, many = page["results"]
print(f"page of 100,000 finds: loaded in {load} ms; sorted in {sort} ms, the other way in {again} ms;"
      f" filtered to one row in {one} ms (first filter, texts made), to 10,000 in {many} ms")
if page["errors"]:
    sys.exit("page errors: " + "; ".join(page["errors"]))
PY
