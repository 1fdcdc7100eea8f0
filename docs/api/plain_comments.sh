#!/bin/sh
# Doxygen's input filter: the headers document their declarations with plain comments, a block
# above a declaration ("// ..." or "/* ... */") or one after a member on its line
# ("int x;  // ..."), which Doxygen reads as its own "///", "/**" and "///<"; a header's first
# comment describes the file, so that the functions outside any class are checked as well.
exec sed -E -e '1s@^(//|/\*)@/** \\file */\n\1@' \
            -e 's@^([[:space:]]*)//( |$)@\1///\2@' \
            -e 's@^([[:space:]]*)/\*( |$)@\1/**\2@' \
            -e 's@([;,{)])([[:space:]]+)//( |$)@\1\2///<\3@' \
            -e 's@([;,{)])([[:space:]]+)/\*( )@\1\2/**<\3@' "$1"
