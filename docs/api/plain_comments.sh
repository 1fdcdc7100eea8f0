#!/bin/sh
# Doxygen's input filter: the headers document their declarations with plain comments, a block
# above a declaration ("// ...") or one after a member on its line ("int x;  // ..."), which
# Doxygen reads as its own "///" and "///<".
exec sed -E -e 's@^([[:space:]]*)//( |$)@\1///\2@' \
            -e 's@([;,{)])([[:space:]]+)//( |$)@\1\2///<\3@' "$1"
