#!/usr/bin/env bash
# Checks the walls between the layers of the build.
#
#   layer_walls.sh links TABLE
#     TABLE holds a line per library: its name, its archive ("-" for a library
#     without code of its own) and the libraries it links. A library may use
#     what it defines itself and what the libraries it links, directly or
#     through others, define. Fails when a library needs a symbol that only a
#     library it may not link defines: a call upward, or sideways, past a wall.
#
#   layer_walls.sh includes FOLDER...
#     Fails when a source file below the folders includes a path that climbs
#     with "..": such an include reaches past the headers its layer sees.
#
# Each fault found is one line on standard error; the status is 1 when there
# was any.
set -euo pipefail

NM=${NM:-nm}
CXXFILT=${CXXFILT:-c++filt}

usage() {
  echo "usage: $0 links TABLE | includes FOLDER..." >&2
  exit 2
}

# The symbols of a library, one "name type" a line (the lines that name the
# library's members have no type).
symbols_of() {
  "$NM" -P "$1" | awk 'NF >= 2 && length($2) == 1 { print $1, $2 }'
}

check_links() {
  local table=$1
  [ -r "$table" ] || { echo "layer_walls: cannot read the table $table" >&2; exit 2; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT

  declare -A library links
  local names=() name archive rest
  while read -r name archive rest; do
    [ -n "$name" ] || continue
    names+=("$name")
    library[$name]=$archive
    links[$name]=$rest
  done <"$table"
  [ ${#names[@]} -gt 0 ] || { echo "layer_walls: the table $table is empty" >&2; exit 2; }

  for name in "${names[@]}"; do
    : >"$work/$name.defined"
    : >"$work/$name.strong"
    : >"$work/$name.needed"
    archive=${library[$name]}
    [ "$archive" = "-" ] && continue
    [ -r "$archive" ] || { echo "layer_walls: cannot read $archive (library $name)" >&2; exit 2; }
    symbols_of "$archive" >"$work/$name.symbols" ||
      { echo "layer_walls: cannot list the symbols of $archive (library $name)" >&2; exit 2; }
    # Weak and unique definitions (inline functions, templates) may stand in
    # any library that uses them: only the strong ones say whose a symbol is.
    awk '$2 != "U" && $2 != "w" && $2 != "v" { print $1 }' "$work/$name.symbols" | sort -u >"$work/$name.defined"
    awk '$2 ~ /^[TDBRCGSA]$/ { print $1 }' "$work/$name.symbols" | sort -u >"$work/$name.strong"
    awk '$2 == "U" { print $1 }' "$work/$name.symbols" | sort -u |
      comm -23 - "$work/$name.defined" >"$work/$name.needed"
  done

  # The libraries a library may use: itself and every one it reaches by links.
  reach() {
    local seen=" $1 " todo=("$1") at next
    while [ ${#todo[@]} -gt 0 ]; do
      at=${todo[0]}
      todo=("${todo[@]:1}")
      for next in ${links[$at]-}; do
        [ -n "${library[$next]+x}" ] || continue
        case $seen in *" $next "*) continue ;; esac
        seen+="$next "
        todo+=("$next")
      done
    done
    echo "$seen"
  }

  local faults=0 allowed other symbol
  for name in "${names[@]}"; do
    allowed=$(reach "$name")
    : >"$work/allowed"
    for other in $allowed; do cat "$work/$other.defined" >>"$work/allowed"; done
    sort -u "$work/allowed" | comm -23 "$work/$name.needed" - >"$work/unresolved"
    for other in "${names[@]}"; do
      case $allowed in *" $other "*) continue ;; esac
      while read -r symbol; do
        echo "layer_walls: $name needs $(echo "$symbol" | "$CXXFILT") from $other, a library it may not link" >&2
        faults=$((faults + 1))
      done < <(comm -12 "$work/unresolved" "$work/$other.strong")
    done
  done
  [ "$faults" -eq 0 ]
}

check_includes() {
  [ $# -gt 0 ] || usage
  local folder faults=0 hit
  for folder in "$@"; do
    [ -d "$folder" ] || { echo "layer_walls: no folder $folder" >&2; exit 2; }
  done
  # An include whose path has a ".." among its parts, in either form.
  while IFS= read -r hit; do
    echo "layer_walls: an include climbs with \"..\": $hit" >&2
    faults=$((faults + 1))
  done < <(find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) \
             -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?\.\.(/|[">])' {} + || true)
  [ "$faults" -eq 0 ]
}

[ $# -ge 1 ] || usage
mode=$1
shift
case $mode in
  links) [ $# -eq 1 ] || usage; check_links "$1" ;;
  includes) check_includes "$@" ;;
  *) usage ;;
esac
