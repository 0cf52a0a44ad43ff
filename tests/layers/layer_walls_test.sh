#!/usr/bin/env bash
# Shows that the check of the walls refuses what it is there to refuse and
# passes the rest:
#   layer_walls_test.sh WALLS TABLE UPWARD_OBJECT DOWNWARD_OBJECT
# WALLS is layer_walls.sh, TABLE the build's table of libraries and links;
# UPWARD_OBJECT calls the shell, DOWNWARD_OBJECT calls the ui. Each case puts
# one of them into a copy of a real layer's library and runs the check over
# the table with that copy in the layer's place.
set -euo pipefail

walls=$1
table=$2
upward=$3
downward=$4
AR=${AR:-ar}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/layers/expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/expect.sh"

# The table with LIBRARY's archive replaced by a copy that holds OBJECT too.
table_with() {
  local library=$1 object=$2 archive copy
  archive=$(awk -v wanted="$library" '$1 == wanted { print $2 }' "$table")
  [ -n "$archive" ] || { echo "no library $library in $table" >&2; exit 2; }
  copy="$work/$library-$(basename "$object").a"
  cp "$archive" "$copy"
  "$AR" rc "$copy" "$object"
  awk -v wanted="$library" -v copy="$copy" '$1 == wanted { $2 = copy } { print }' "$table" \
    >"$work/table-$library-$(basename "$object")"
  echo "$work/table-$library-$(basename "$object")"
}

expect pass "the libraries as built" "" "$walls" links "$table"
expect fail "the scan calls the shell" "retroscan_scan needs rs::program_exit_routine() from retroscan_shell" \
  "$walls" links "$(table_with retroscan_scan "$upward")"
expect pass "the scan calls the ui, which it reaches through the disk and report layers" "" \
  "$walls" links "$(table_with retroscan_scan "$downward")"
expect fail "the memory scan calls the ui, beside it" "retroscan_memscan needs rs::screen_init() from retroscan_ui" \
  "$walls" links "$(table_with retroscan_memscan "$downward")"

# tree NAME LINE...: a folder holding one source file of those lines.
tree() {
  local name=$1
  shift
  mkdir -p "$work/$name/scan"
  printf '%s\n' "$@" >"$work/$name/scan/walk.cpp"
  echo "$work/$name"
}

expect fail "an include climbs out of its folder" '#include "../shell/program.h"' \
  "$walls" includes "$(tree climbs '#include "scan/walk.h"' '#include "../shell/program.h"')"
expect fail "an include climbs in the middle of its path" '#  include <ui/../shell/program.h>' \
  "$walls" includes "$(tree climbs_inside '#  include <ui/../shell/program.h>')"
expect pass "plain includes, and \"..\" where no include is" "" \
  "$walls" includes "$(tree plain '#include "scan/walk.h"' '#include "ui/screen..h"' \
    '// #include "../shell/program.h" was here' 'const char* up = "../up";')"

[ "$failures" -eq 0 ]
