#!/usr/bin/env bash
# Times the archives of the BBS years, each pair in one run, on the same
# members (text-like files of 4 KB to 256 KB made by old_zip_tool):
#   - ZIPs of PKZIP 1.x's Shrink, Reduce and Implode (packed by the tests'
#     encoders) and, for scale, deflated by zip: unzip -p and unar -o -
#     against the headless scan of a folder holding only the ZIP, with -a
#     (members read as far as the match reads) and with -a -r (every member
#     read whole first, as a repair reads it: every byte expanded);
#   - ARJ, LZH and ARC archives of the members, made by arj, jlha and arc:
#     the tool extracting them against the scan (the ARJ and ARC through
#     their helper, the LZH through liblhasa; arc squashes);
#   - the self-extractor check: the walk benchmark's corpus scanned with and
#     without --no-containers, as it is and with every EXE given an overlay
#     (its header ending halfway through the file).
# Best of three, warm. Usage:
#   bench/old_archives_bench.sh [BUILD_DIR] [MEMBERS] [FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-rel}"
members="${2:-200}"
files="${3:-5000}"
retroscan="$build/retroscan"
corpus_tool="$build/bench/corpus_tool"
old_zip_tool="$build/bench/old_zip_tool"
for tool in "$retroscan" "$corpus_tool" "$old_zip_tool"; do
  [ -x "$tool" ] || { echo "no $tool: build it first (Release)" >&2; exit 2; }
done
for tool in unzip unar zip arj jlha arc lhasa nomarch bc; do
  command -v "$tool" > /dev/null || { echo "no $tool: scripts/deps.sh test bench installs it" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$old_zip_tool" members "$work/members" "$members"
bytes=$(cat "$work/members"/* | wc -c)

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
ratio() { echo "$1 / $2" | bc -l; }
scan() { "$retroscan" --batch --home "$build/data" --drive "C:=$1" C:\\ "${@:2}"; }
# Whether a tool's output is every member's bytes.
whole() { [ "$("$@" 2>/dev/null | wc -c)" = "$bytes" ]; }

printf 'members: %d files, %.1f MB; %d cores\n' "$members" "$(echo "$bytes / 1048576" | bc -l)" "$(nproc)"
printf '%-22s %9s %9s %12s %12s\n' archive "unzip -p" "unar" "scan -a" "scan -a -r"
for method in 1 2 5 6 deflate; do
  folder="$work/zip-$method"
  mkdir -p "$folder"
  if [ "$method" = deflate ]; then
    (cd "$work/members" && zip -q -6 "$folder/OLD.ZIP" ./*)
  else
    "$old_zip_tool" pack "$method" "$folder/OLD.ZIP" "$work/members"
  fi
  cat "$folder/OLD.ZIP" > /dev/null
  unzip_time="fails"; unar_time="fails"
  if whole unzip -p "$folder/OLD.ZIP"; then unzip_time=$(printf '%.3f s' "$(best_of 3 unzip -p "$folder/OLD.ZIP")"); fi
  if whole unar -q -o - "$folder/OLD.ZIP"; then
    unar_time=$(printf '%.3f s' "$(best_of 3 unar -q -o - "$folder/OLD.ZIP")")
  fi
  scan_time=$(best_of 3 scan "$folder" -a)
  whole_time=$(best_of 3 scan "$folder" -a -r)
  case $method in 1) name="Shrink" ;; 2) name="Reduce, factor 1" ;; 5) name="Reduce, factor 4" ;;
    6) name="Implode" ;; *) name="Deflate (zip -6)" ;; esac
  printf '%-22s %9s %9s %10.3f s %10.3f s  (%d KB)\n' "$name" "$unzip_time" "$unar_time" "$scan_time" "$whole_time" \
    $(($(stat -c %s "$folder/OLD.ZIP") / 1024))
done

printf '\n%-22s %16s %12s %12s\n' archive "the tool" "scan -a" "scan -a -r"
mkdir -p "$work/arj" "$work/lzh" "$work/arc" "$work/out"
(cd "$work/members" && arj a -y -m1 "$work/arj/OLD.ARJ" ./* > /dev/null)
(cd "$work/members" && jlha aqo5 "$work/lzh/OLD.LZH" ./*)
(cd "$work/members" && arc aq OLD.ARC ./*.TXT > /dev/null && mv OLD.ARC "$work/arc/")
extract_arj() { rm -rf "$work/out" && mkdir "$work/out" && (cd "$work/out" && arj x -y -i "$work/arj/OLD.ARJ"); }
extract_lzh() { lhasa pq "$work/lzh/OLD.LZH"; }
extract_arc() { nomarch -p "$work/arc/OLD.ARC"; }
for kind in arj lzh arc; do
  archive=$(ls "$work/$kind"/OLD.*)
  cat "$archive" > /dev/null
  tool_time=$(best_of 3 "extract_$kind")
  scan_time=$(best_of 3 scan "$work/$kind" -a)
  whole_time=$(best_of 3 scan "$work/$kind" -a -r)
  printf '%-22s %14.3f s %10.3f s %10.3f s  (%d KB)\n' "$(basename "$archive")" "$tool_time" "$scan_time" \
    "$whole_time" $(($(stat -c %s "$archive") / 1024))
done

echo
tree="$work/tree"
"$corpus_tool" tree "$tree" "$files" 1024 307200
for form in "as made" "with overlays"; do
  [ "$form" = "with overlays" ] && "$corpus_tool" overlays "$tree"
  scan "$tree" -a > /dev/null
  plain=$(best_of 5 scan "$tree" -a --no-containers)
  walked=$(best_of 5 scan "$tree" -a)
  printf 'corpus of %d files, %-14s --no-containers %8.3f s   containers on %8.3f s   %.2f x\n' "$files" "$form" \
    "$plain" "$walked" "$(ratio "$walked" "$plain")"
done
