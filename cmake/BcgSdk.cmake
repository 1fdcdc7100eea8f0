# The installed SDK: the public headers of each layer under one include prefix, and the base
# routines in one archive for filter authors (see plugin/CMakeLists.txt).
include(GNUInstallDirs)

# Headers install as <prefix>/include/bcgfilter/<folder>/<header>.h, where their own
# "<folder>/<header>.h" includes find them.
set(BCG_SDK_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/bcgfilter)

# bcg_install_public_headers([EXCLUDE <headers...>]): installs the headers of the calling folder
# into the SDK, all but those whose first line marks them "Private header:" and the EXCLUDE'd
# ones (a filter's own headers that no public header includes).
function(bcg_install_public_headers)
    cmake_parse_arguments(H "" "" "EXCLUDE" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *.h)
    set(public)
    foreach(header IN LISTS headers)
        file(STRINGS ${header} first_line LIMIT_COUNT 1)
        if(header IN_LIST H_EXCLUDE OR first_line MATCHES "^(//|/\\*) Private header:")
            continue()
        endif()
        list(APPEND public ${header})
    endforeach()
    install(FILES ${public} DESTINATION ${BCG_SDK_INCLUDEDIR}/${folder} COMPONENT dev)
endfunction()
