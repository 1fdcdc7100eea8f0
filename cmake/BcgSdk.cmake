# The installed SDK: the public headers of each layer under one include prefix, and the base
# routines in one archive for filter authors (see plugin/CMakeLists.txt).
include(GNUInstallDirs)

# Headers install as <prefix>/include/bcgfilter/<folder>/<header>.h and are included with the
# package's prefix, <bcgfilter/settings/xml_node.h>, so that their names cannot meet a filter
# author's own folders; the hosts' header is <bcgfilter.h>, installed once, beside the folder.
# The installed copies include one another that way too: BCG_SDK_STAGE holds them.
set(BCG_SDK_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(BCG_SDK_STAGE ${CMAKE_BINARY_DIR}/sdk-include)
# In this build the same names lead to the sources themselves (BCG_SDK_VIEW/bcgfilter/<folder>),
# so that code of this tree and a user of the build tree see one copy of each header.
set(BCG_SDK_VIEW ${CMAKE_BINARY_DIR}/sdk-view)
# The installed plug-in, and beside it in bcgfilter/ its dialog program, where it looks for it.
set(BCG_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/bcgfilter)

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
    file(MAKE_DIRECTORY ${BCG_SDK_VIEW}/bcgfilter)
    if(NOT EXISTS ${BCG_SDK_VIEW}/bcgfilter/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${BCG_SDK_VIEW}/bcgfilter/${folder} SYMBOLIC)
    endif()
    set(staged)
    foreach(header IN LISTS public)
        if(folder STREQUAL "contract" AND header STREQUAL "bcgfilter.h")
            continue()  # installed once, as <bcgfilter.h>
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
        file(READ ${header} text)
        string(REPLACE "#include \"contract/bcgfilter.h\"" "#include <bcgfilter.h>" text "${text}")
        string(REGEX REPLACE "#include \"([a-z]+/[A-Za-z0-9_]+\\.h)\"" "#include <bcgfilter/\\1>"
               text "${text}")
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/staged/${header} "${text}")
        configure_file(${CMAKE_CURRENT_BINARY_DIR}/staged/${header}
                       ${BCG_SDK_STAGE}/bcgfilter/${folder}/${header} COPYONLY)
        list(APPEND staged ${BCG_SDK_STAGE}/bcgfilter/${folder}/${header})
    endforeach()
    install(FILES ${staged} DESTINATION ${BCG_SDK_INCLUDEDIR}/bcgfilter/${folder} COMPONENT dev)
endfunction()
