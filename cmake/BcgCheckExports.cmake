# Run after a filter plug-in is linked (see bcg_add_filter): fails the build, and removes the
# library, when it does not export every entry point that the version script names, so that no
# host ever meets a plug-in without them.
#   cmake -DLIBRARY=<plug-in> -DMAP=<bcgfilter.map> -DNM=<nm> -P BcgCheckExports.cmake
file(STRINGS ${MAP} entries REGEX "^ +[A-Za-z]+;$")
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the exports of ${LIBRARY} with ${NM}")
endif()
set(missing)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "[ ;]" "" entry "${entry}")
    if(NOT symbols MATCHES " [TW] ${entry}\n")
        list(APPEND missing ${entry})
    endif()
endforeach()
if(missing)
    file(REMOVE ${LIBRARY})
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "${LIBRARY} does not export ${missing}: a filter plug-in defines its "
                        "entry points with BCG_FILTER_ENTRY_POINTS(<filter class>) from "
                        "<bcgfilter/sdk/filter_entry_points.h>, in one of its source files")
endif()
