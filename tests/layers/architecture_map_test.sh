#!/usr/bin/env bash
# Shows that the check of docs/architecture.md passes the map as it is and
# refuses a map that no longer says what the build and the sources do:
#   architecture_map_test.sh CHECK MAP SOURCE_ROOT WALLS FOLDERS
# CHECK is architecture_map.sh; WALLS and FOLDERS the build's layer_walls.txt
# and layer_folders.txt. Each case changes one thing in a copy of the map, or
# of the sources, and runs the check over it.
# shellcheck disable=SC2016 # the backquotes of the cases are the map's, not the shell's
set -euo pipefail

check=$1
map=$2
root=$3
walls=$4
folders=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/layers/expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/expect.sh"

# A copy of the map with one sed expression applied; the expression must
# change it.
map_with() {
  local copy
  copy="$work/map-$((++copies)).md"
  sed -E "$1" "$map" >"$copy"
  if cmp -s "$map" "$copy"; then
    echo "the case's change \"$1\" leaves the map as it is" >&2
    exit 2
  fi
  echo "$copy"
}
copies=0

expect pass "the map's layers as built" "" "$check" layers "$map" "$walls" "$folders"
expect pass "the map's flows as the sources name them" "" "$check" flows "$map" "$root"
expect pass "the map's names as the sources have them" "" "$check" names "$map" "$root"
expect pass "the map's program state as the sources keep it" "" "$check" state "$map" "$root" "$folders"

expect fail "a link the map leaves out" 'layer shell: the map says it links "scan"' \
  "$check" layers "$(map_with 's/^(\| `shell` .*\| )`scan` `memscan` \|$/\1`scan` |/')" "$walls" "$folders"
expect fail "a folder the map leaves out" 'layer scan: the map gives the folders "scan"' \
  "$check" layers "$(map_with 's/^(\| `scan` \| `scan`) `scan\/repair`/\1/')" "$walls" "$folders"
expect fail "a layer the map leaves out" "layer engines (retroscan_engines) has no row in the map" \
  "$check" layers "$(map_with '/^\| `engines` \|/d')" "$walls" "$folders"
expect fail "a layer the build does not have" "layer search is in the map, but the build has no library" \
  "$check" layers "$(map_with 's/^\| `engines` \|/| `search` |/')" "$walls" "$folders"

expect fail "a function the file does not have" "a flow names walk_pathz in src/scan/walk.cpp, which has no walk_pathz" \
  "$check" flows "$(map_with 's/`walk_paths` sends/`walk_pathz` sends/')" "$root"
expect fail "a file that does not exist" "a flow names src/scan/walking.cpp, which does not exist" \
  "$check" flows "$(map_with 's/`src\/scan\/walk.cpp`/`src\/scan\/walking.cpp`/')" "$root"

expect fail "a name the sources no longer have" "the naming rules name end_program, and no source file of src/ or tests/ has end_program" \
  "$check" names "$(map_with 's/`dos_exit\(status, message\)` is DOS/`end_program(status, message)` is DOS/')" "$root"

expect fail "a reach the map leaves out" "layer scan reaches walk, and the state table leaves its cell empty" \
  "$check" state "$(map_with 's/^(\| `walk` \| `WalkState` \| `walk_state\(\)` \| \| \| \| \| )w/\1 /')" "$root" "$folders"
expect fail "a reach the sources do not have" "the state table says layer memscan reaches tallies (r), and its sources do not" \
  "$check" state "$(map_with 's/^(\| `tallies` \| `ScanTallies` \| `scan_tallies\(\)` \| \| \| w \| w \| w \| )/\1r/')" \
  "$root" "$folders"
expect fail "a piece the map leaves out" "ProgramState holds PartState<ShellState> shell, which the state table has no row for" \
  "$check" state "$(map_with '/^\| `shell` \| `ShellState` \|/d')" "$root" "$folders"

# A copy of the sources with one more way to the tallies.
mkdir -p "$work/sources"
cp -R "$root/src" "$work/sources/src"
echo 'namespace rs { struct ScanTallies; ScanTallies& turn_tallies(); }' >"$work/sources/src/report/more_tallies.h"
expect fail "an accessor the map leaves out" "turn_tallies() hands out tallies (ScanTallies), and the state table does not list it" \
  "$check" state "$map" "$work/sources" "$folders"

[ "$failures" -eq 0 ]
