#!/usr/bin/env bash
# The API reference's check: Doxygen with the project's settings over one header fails the check
# when a function of it has no comment, and passes once it has one.
#   undocumented_function.sh DOXYFILE API_SOURCE_DIR WORK_DIR
set -euo pipefail
doxyfile=$1 api=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
check() {  # check HEADER_TEXT: the check's exit status for a header of that text
    printf '%s\n' "$1" >"$work/probe.h"
    { cat "$doxyfile"
      echo "INPUT = $work/probe.h"
      echo "OUTPUT_DIRECTORY = $work/out"
      echo "WARN_LOGFILE = $work/warnings.txt"; } >"$work/Doxyfile"
    doxygen "$work/Doxyfile" >/dev/null 2>&1
    cmake -DLOG="$work/warnings.txt" -P "$api/check_warnings.cmake" >"$work/check.txt" 2>&1
}
if check $'// A probe.\n#pragma once\nint Undocumented(int x);'; then
    echo "an undocumented function passed the check"; exit 1
fi
grep -q "Undocumented" "$work/check.txt" || { echo "the check did not name it:"; cat "$work/check.txt"; exit 1; }
check $'// A probe.\n#pragma once\n// Twice x.\nint Documented(int x);' ||
    { echo "a documented function failed the check:"; cat "$work/check.txt"; exit 1; }
echo "the check fails on an undocumented function and passes a documented one"
