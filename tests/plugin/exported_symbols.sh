#!/usr/bin/env bash
# The plug-in exports its C entry points and nothing else of ours.
set -euo pipefail
expected="CanLocalize CreateFilterSettings ExecuteFilter FilterCore GetAPIVersion GetFilterDescription
GetFilterGroupName GetFilterName GetFilterVersion GetLastErrorMessage GetLastResult
GetSupportedFormats ReleaseBuffer"
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
want=$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')
if [ "$actual" != "$want" ]; then
    echo "exported: $actual"
    echo "expected: $want"
    exit 1
fi
