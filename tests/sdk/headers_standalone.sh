#!/usr/bin/env bash
# Every installed header compiles on its own against the installed tree, and the hosts' header
# also as C.
#   headers_standalone.sh PREFIX CXX
set -euo pipefail
prefix=$1 cxx=$2
status=0
while IFS= read -r header; do
    name=${header#"$prefix/include/bcgfilter/"}
    printf '#include <bcgfilter/%s>\n' "$name" |
        "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$prefix/include" \
            -x c++ - || { echo "$name does not compile on its own"; status=1; }
    # Below C++20 a header compiles, or stops at once with the SDK's own reason.
    if ! errors=$(printf '#include <bcgfilter/%s>\n' "$name" | "$cxx" -std=c++17 -fsyntax-only \
                      -I "$prefix/include" -x c++ - 2>&1); then
        first=$(grep -m1 'error' <<<"$errors")
        case $first in
            *"the bcgfilter SDK headers need C++20"*) ;;
            *) echo "$name below C++20 fails with: $first"; status=1 ;;
        esac
    fi
done < <(find "$prefix/include/bcgfilter" -name '*.h' | sort)
printf '#include <bcgfilter.h>\n' |
    "$cxx" -std=c99 -fsyntax-only -Wall -Werror -I "$prefix/include" -x c - ||
    { echo "bcgfilter.h does not compile as C"; status=1; }
# What stays in the source tree: private headers and the tone filter's own.
for private in parallel/checked_array.h parallel/direct_run.h core/tone_tables.h \
               core/filter_core.h plugin/image_filter.h parallel/block_tasks.h \
               parallel/task_variables.h parallel/velox_processor.h contract/tone_parameters.h; do
    [ ! -e "$prefix/include/bcgfilter/$private" ] || { echo "$private is installed"; status=1; }
done
exit $status
