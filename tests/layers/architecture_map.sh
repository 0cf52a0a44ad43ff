#!/usr/bin/env bash
# Checks docs/architecture.md against the build and the sources.
#
#   architecture_map.sh layers MAP WALLS FOLDERS
#     The table under "## The layers": one row for each library of src/
#     (FOLDERS, the build's layer_folders.txt: a library and its folders a
#     line), with those folders, and with the links WALLS (the build's
#     layer_walls.txt) gives it. A layer is named without "retroscan_".
#
#   architecture_map.sh flows MAP SOURCE_ROOT
#     Under "## Three flows", each step names functions, then the file they
#     are in: every name in backquotes before a path in backquotes must stand
#     in that file (each part of "Class::name" as a word), and the file must
#     exist.
#
#   architecture_map.sh names MAP SOURCE_ROOT
#     Under "## Naming", every name in backquotes stands in a source file of
#     src/ or tests/ (each part of "Class::name" as a word), and every path
#     in backquotes exists.
#
#   architecture_map.sh state MAP SOURCE_ROOT FOLDERS
#     The table under "## The program state": its rows are the PartState<>
#     members of src/ with their records; its accessors are declared, and no
#     accessor is left out; each of its layer columns is a layer of FOLDERS;
#     and a cell is filled (r or w) exactly where the sources of that layer
#     reach the piece.
#
# Each fault found is one line on standard error; the status is 1 when there
# was any.
set -euo pipefail

faults=0
fault() {
  echo "architecture map: $*" >&2
  faults=$((faults + 1))
}

usage() {
  echo "usage: $0 layers MAP WALLS FOLDERS | flows MAP SOURCE_ROOT | names MAP SOURCE_ROOT |" \
    "state MAP SOURCE_ROOT FOLDERS" >&2
  exit 2
}

readable() {
  local file
  for file in "$@"; do
    [ -r "$file" ] || { echo "architecture map: cannot read $file" >&2; exit 2; }
  done
}

# The lines of the section that HEADING begins, up to the next heading of
# its level or above.
section() {
  awk -v heading="$2" '
    $0 == heading { inside = 1; level = index(heading, " "); next }
    inside && /^#+ / && index($0, " ") <= level { exit }
    inside { print }
  ' "$1"
}

# The rows of the first table of a section, one a line, its cells separated
# by the unit separator (a tab would let empty cells run together when read),
# without the header and the line under it. Backquotes are left
# out, and a cell that is only "—" is empty.
table_rows() {
  awk '
    /^\|/ { in_table = 1; rows++
            if (rows <= 2) next
            line = substr($0, 2, length($0) - 2)
            gsub(/`/, "", line)
            n = split(line, cells, "|")
            out = ""
            for (i = 1; i <= n; i++) {
              cell = cells[i]; gsub(/^[ \t]+|[ \t]+$/, "", cell)
              if (cell == "—") cell = ""
              out = out (i > 1 ? "\037" : "") cell
            }
            print out; next }
    in_table { exit }
  '
}

# The header of the first table of a section, its cells separated as the
# rows' are.
table_header() {
  awk '/^\|/ { line = substr($0, 2, length($0) - 2); gsub(/`/, "", line)
               n = split(line, cells, "|"); out = ""
               for (i = 1; i <= n; i++) { cell = cells[i]; gsub(/^[ \t]+|[ \t]+$/, "", cell)
                                          out = out (i > 1 ? "\037" : "") cell }
               print out; exit }'
}

# Words, sorted and one a line, of a text of words separated by blanks.
word_set() {
  tr -s '[:blank:]' '\n' <<<"$1" | sed '/^$/d' | sort -u
}

check_layers() {
  local map=$1 walls=$2 folders=$3
  readable "$map" "$walls" "$folders"
  declare -A built_folders built_links mapped
  local library rest name
  while read -r library rest; do
    [ -n "$library" ] || continue
    built_folders[${library#retroscan_}]=$rest
  done <"$folders"
  while read -r library _ rest; do
    [ -n "$library" ] || continue
    local linked=""
    for name in $rest; do linked+=" ${name#retroscan_}"; done
    built_links[${library#retroscan_}]=$linked
  done <"$walls"

  local rows layer row_folders row_links
  rows=$(section "$map" "## The layers" | table_rows)
  [ -n "$rows" ] || { fault "no table of layers under \"## The layers\""; return; }
  while IFS=$'\037' read -r layer row_folders _ row_links; do
    if [ -n "${mapped[$layer]+x}" ]; then
      fault "layer $layer has two rows"
      continue
    fi
    mapped[$layer]=1
    if [ -z "${built_folders[$layer]+x}" ]; then
      fault "layer $layer is in the map, but the build has no library retroscan_$layer in src/"
      continue
    fi
    if [ "$(word_set "$row_folders")" != "$(word_set "${built_folders[$layer]}")" ]; then
      fault "layer $layer: the map gives the folders \"$row_folders\", the build \"${built_folders[$layer]# }\""
    fi
    if [ "$(word_set "$row_links")" != "$(word_set "${built_links[$layer]-}")" ]; then
      fault "layer $layer: the map says it links \"$row_links\", the build \"${built_links[$layer]# }\""
    fi
  done <<<"$rows"
  for layer in "${!built_folders[@]}"; do
    [ -n "${mapped[$layer]+x}" ] || fault "layer $layer (retroscan_$layer) has no row in the map"
  done
}

check_flows() {
  local map=$1 root=$2
  readable "$map"
  local steps
  # A list item with its continuation lines, one a line.
  steps=$(section "$map" "## Three flows" | awk '
    /^([0-9]+\.|-) / { if (item != "") print item; item = $0; next }
    /^[ \t]+[^ \t]/ && item != "" { sub(/^[ \t]+/, " "); item = item $0; next }
    { if (item != "") print item; item = "" }
    END { if (item != "") print item }')
  [ -n "$steps" ] || { fault "no steps under \"## Three flows\""; return; }
  local step token name names part file checked=0
  while IFS= read -r step; do
    names=()
    while IFS= read -r token; do
      if [[ $token == src/* ]]; then
        file="$root/$token"
        if [ ! -f "$file" ]; then
          fault "a flow names $token, which does not exist"
        else
          for name in "${names[@]}"; do
            for part in ${name//::/ }; do
              grep -qw -- "$part" "$file" || fault "a flow names $name in $token, which has no $part"
              checked=$((checked + 1))
            done
          done
        fi
        names=()
      elif [[ $token =~ ^[A-Za-z_][A-Za-z0-9_:]*(\(\))?$ ]]; then
        names+=("${token%()}")
      fi
    done < <(grep -o "\`[^\`]*\`" <<<"$step" | tr -d "\`")
  done <<<"$steps"
  [ "$checked" -gt 0 ] || fault "no flow names a function beside its file"
}

check_names() {
  local map=$1 root=$2
  readable "$map"
  local token part checked=0
  while IFS= read -r token; do
    if [[ $token == */* || $token == .* ]]; then
      [ -e "$root/$token" ] || fault "the naming rules name $token, which does not exist"
    elif [[ $token =~ ^([A-Za-z_][A-Za-z0-9_:]*)(\(.*\))?$ ]]; then
      for part in ${BASH_REMATCH[1]//::/ }; do
        grep -rqw --include='*.h' --include='*.cpp' -- "$part" "$root/src" "$root/tests" ||
          fault "the naming rules name ${BASH_REMATCH[1]}, and no source file of src/ or tests/ has $part"
        checked=$((checked + 1))
      done
    fi
  done < <(section "$map" "## Naming" | grep -o "\`[^\`]*\`" | tr -d "\`" | sort -u)
  [ "$checked" -gt 0 ] || fault "the naming rules name nothing of the sources"
}

# The source files of a layer's folders, with // comments left out, as one
# text on standard output.
layer_text() {
  local root=$1 folder
  shift
  for folder in "$@"; do
    find "$root/src/$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
      xargs -0 -r sed 's://.*$::'
  done
}

check_state() {
  local map=$1 root=$2 folders=$3
  readable "$map" "$folders"
  declare -A layer_folders
  local library rest
  while read -r library rest; do
    [ -n "$library" ] || continue
    layer_folders[${library#retroscan_}]=$rest
  done <"$folders"

  local header rows
  header=$(section "$map" "## The program state" | table_header)
  rows=$(section "$map" "## The program state" | table_rows)
  [ -n "$rows" ] || { fault "no table of pieces under \"## The program state\""; return; }
  local columns=()
  IFS=$'\037' read -r -a columns <<<"$header"
  local layers=("${columns[@]:3}") layer
  for layer in "${layers[@]}"; do
    [ -n "${layer_folders[$layer]+x}" ] || fault "the state table has a column $layer, which is no layer of src/"
  done

  # The members as the sources declare them: "piece record" a line.
  local declared
  declared=$(find "$root/src" -name '*.h' -print0 |
    xargs -0 sed -nE 's/^[[:space:]]*PartState<([A-Za-z_][A-Za-z0-9_:]*)>[[:space:]]+([a-z_][a-z0-9_]*);.*/\2 \1/p' |
    sort -u)
  local headers
  headers=$(find "$root/src" -name '*.h' -print0 | xargs -0 sed 's://.*$::')

  declare -A pattern listed
  local piece record accessors cells mapped="" accessor
  while IFS=$'\037' read -r -a cells; do
    piece=${cells[0]}
    record=${cells[1]}
    accessors=${cells[2]}
    mapped+="$piece $record"$'\n'
    pattern[$piece]="PartState<$record>|\\b$piece\\.value\\b"
    for accessor in $accessors; do
      accessor=${accessor%()}
      listed[$accessor]=$piece
      pattern[$piece]+="|\\b$accessor\\("
      grep -qE "&[[:space:]]*$accessor\\(\\)" <<<"$headers" ||
        fault "the state table lists $accessor() for $piece, which no header of src/ declares"
    done
  done <<<"$rows"
  while read -r piece record; do
    [ -n "$piece" ] || continue
    grep -qxF "$piece $record" <<<"$mapped" || fault "ProgramState holds PartState<$record> $piece, which the state table has no row for"
  done <<<"$declared"
  while read -r piece record; do
    [ -n "$piece" ] || continue
    grep -qxF "$piece $record" <<<"$declared" || fault "the state table has a row $piece ($record), which no PartState<> member of src/ is"
  done <<<"$(sed '/^$/d' <<<"$mapped")"

  # Accessors the table leaves out: a function of a header that hands out a
  # piece's record, or inline a part of one through a listed accessor.
  local name
  while IFS=$'\037' read -r -a cells; do
    record=${cells[1]}
    while read -r name; do
      [ -n "$name" ] && [ -z "${listed[$name]+x}" ] &&
        fault "$name() hands out ${cells[0]} ($record), and the state table does not list it"
    done < <(grep -oE "(^|[^A-Za-z0-9_])$record&[[:space:]]+[a-z_][a-z0-9_]*\\(\\)" <<<"$headers" |
               sed -E 's/.*&[[:space:]]+([a-z_0-9]+)\(\)/\1/' | sort -u)
  done <<<"$rows"
  for accessor in "${!listed[@]}"; do
    while read -r name; do
      [ -n "$name" ] && [ -z "${listed[$name]+x}" ] &&
        fault "$name() hands out a part of ${listed[$accessor]} through $accessor(), and the state table does not list it"
    done < <(grep -oE "&[[:space:]]+[a-z_][a-z0-9_]*\\(\\)[[:space:]]*\\{[[:space:]]*return[[:space:]]+$accessor\\(\\)" <<<"$headers" |
               sed -E 's/^&[[:space:]]+([a-z_0-9]+)\(\).*/\1/' | sort -u)
  done

  # The cells against what each layer's sources reach.
  local text column cell reached
  for layer in "${!layer_folders[@]}"; do
    # shellcheck disable=SC2086
    text=$(layer_text "$root" ${layer_folders[$layer]})
    column=-1
    for i in "${!layers[@]}"; do
      [ "${layers[$i]}" = "$layer" ] && column=$((i + 3))
    done
    while IFS=$'\037' read -r -a cells; do
      piece=${cells[0]}
      cell=""
      [ "$column" -ge 0 ] && cell=${cells[$column]-}
      reached=0
      grep -qE "${pattern[$piece]}" <<<"$text" && reached=1
      case $cell in
        "" | r | w) ;;
        *) fault "the state table's cell for $piece in $layer is \"$cell\", neither r nor w"; continue ;;
      esac
      if [ "$reached" -eq 1 ] && [ -z "$cell" ]; then
        if [ "$column" -lt 0 ]; then
          fault "layer $layer reaches $piece, and the state table has no column for it"
        else
          fault "layer $layer reaches $piece, and the state table leaves its cell empty"
        fi
      elif [ "$reached" -eq 0 ] && [ -n "$cell" ]; then
        fault "the state table says layer $layer reaches $piece ($cell), and its sources do not"
      fi
    done <<<"$rows"
  done
}

[ $# -ge 1 ] || usage
mode=$1
shift
case $mode in
  layers) [ $# -eq 3 ] || usage; check_layers "$@" ;;
  flows) [ $# -eq 2 ] || usage; check_flows "$@" ;;
  names) [ $# -eq 2 ] || usage; check_names "$@" ;;
  state) [ $# -eq 3 ] || usage; check_state "$@" ;;
  *) usage ;;
esac
[ "$faults" -eq 0 ]
