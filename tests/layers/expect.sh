# shellcheck shell=bash disable=SC2154 # work is the sourcing script's
# The cases of the tests of the checks in this folder, sourced by each:
#   expect pass|fail CASE TEXT COMMAND...
# The command passes, or fails with status 1 saying TEXT on standard error;
# a case that does not is one more of `failures`. Needs `work`, a folder.
failures=0

expect() {
  local wanted=$1 name=$2 text=$3 status=0
  shift 3
  "$@" 2>"$work/said" || status=$?
  if [ "$wanted" = pass ] && [ "$status" -eq 0 ]; then
    echo "ok: $name"
  elif [ "$wanted" = fail ] && [ "$status" -eq 1 ] && grep -qF -- "$text" "$work/said"; then
    echo "ok: $name"
  else
    echo "FAILED: $name: wanted $wanted${text:+ saying \"$text\"}, got status $status" >&2
    cat "$work/said" >&2
    failures=$((failures + 1))
  fi
}
