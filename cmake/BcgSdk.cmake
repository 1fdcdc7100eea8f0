# Where headers live, who sees them, and which are installed.
#
# A layer's public headers lie where they are installed, under its folder's
# include/bcgfilter/<folder>/, and everyone includes them as <bcgfilter/<folder>/<header>.h>; the
# hosts' header is contract/include/bcgfilter.h, included as <bcgfilter.h>. The folder's include/
# is its target's public include directory, so a target sees the public headers of the layers
# it links and of no others, in this build and once installed alike. Every other header of a
# folder is private: it stays beside the sources and is included as "header.h" from them.
include(GNUInstallDirs)

# The installed plug-in, and beside it in bcgfilter/ its dialog program, where it looks for it.
set(BCG_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/bcgfilter)

# bcg_public_headers(<target> [INSTALL <header>...]): <target> publishes the headers of its
# folder's include/bcgfilter/<folder>/ to itself and to the targets that link it. INSTALL names
# those of them the SDK installs (into <prefix>/include/bcgfilter/<folder>/); the installed set
# is that list and nothing else. The global property BCG_INSTALLED_HEADERS collects them all.
function(bcg_public_headers target)
    cmake_parse_arguments(H "" "" "INSTALL" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(include_dir ${CMAKE_CURRENT_SOURCE_DIR}/include)
    get_target_property(type ${target} TYPE)
    set(scope PUBLIC)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${include_dir}>)
    list(TRANSFORM H_INSTALL PREPEND ${include_dir}/bcgfilter/${folder}/)
    foreach(header IN LISTS H_INSTALL)
        if(NOT EXISTS ${header})
            message(FATAL_ERROR "bcg_public_headers(${target}): ${header} is not a public header")
        endif()
    endforeach()
    bcg_install_headers(${CMAKE_INSTALL_INCLUDEDIR}/bcgfilter/${folder} ${H_INSTALL})
endfunction()

# bcg_install_headers(<destination> <header>...): installs headers into the SDK's package and
# records them for the API reference.
function(bcg_install_headers destination)
    install(FILES ${ARGN} DESTINATION ${destination} COMPONENT dev)
    set_property(GLOBAL APPEND PROPERTY BCG_INSTALLED_HEADERS ${ARGN})
endfunction()

# bcg_private_headers_of(<target> <layer target>...): <target>, a test, benchmark or fuzz target,
# includes the private headers of those layers' folders by their names ("row_pass.h"), as the
# layers' own sources do. Other targets and imported ones add nothing.
function(bcg_private_headers_of target)
    foreach(layer IN LISTS ARGN)
        if(NOT TARGET ${layer})
            continue()
        endif()
        get_target_property(aliased ${layer} ALIASED_TARGET)
        if(aliased)
            set(layer ${aliased})
        endif()
        get_target_property(imported ${layer} IMPORTED)
        get_target_property(folder ${layer} SOURCE_DIR)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${folder} in_tree)
        if(NOT imported AND in_tree AND NOT folder STREQUAL PROJECT_SOURCE_DIR)
            target_include_directories(${target} PRIVATE ${folder})
        endif()
    endforeach()
endfunction()
