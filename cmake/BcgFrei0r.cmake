# bcg_add_frei0r_filter(<name> PLUGIN <target or file> [INSTALLED_PLUGIN_DIR <folder>]
#                       [DESTINATION <folder>] [COMPONENT <component>])
#
# A frei0r filter named <name> over the bcgfilter plug-in PLUGIN, for ffmpeg
# (frei0r=filter_name=<name>), MLT (frei0r.<name>) and GStreamer (frei0r-filter-<name>). It makes
# two modules called <name>.so, each with the plug-in's path fixed in it:
#   target <name>-frei0r            in <build>/frei0r-1/, running PLUGIN where it was built (for
#                                   FREI0R_PATH=<build>/frei0r-1 and the tests);
#   target <name>-frei0r-installed  installed into DESTINATION (default lib/frei0r-1, where
#                                   Debian's frei0r hosts look), running the plug-in installed
#                                   in INSTALLED_PLUGIN_DIR (default <libdir>/bcgfilter) by its
#                                   path from DESTINATION, so that the installed tree can move.
# COMPONENT is the install component (default frei0r).
set(_bcg_frei0r_map ${CMAKE_CURRENT_LIST_DIR}/frei0r.map)
if(NOT EXISTS ${_bcg_frei0r_map})
    set(_bcg_frei0r_map ${CMAKE_CURRENT_LIST_DIR}/../frei0r/frei0r.map)
endif()

function(_bcg_frei0r_module target output_dir name plugin)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    file(GENERATE OUTPUT ${source} CONTENT
         "// Made by bcg_add_frei0r_filter.\n#include <bcgfilter/frei0r/frei0r_module.h>\n\nBCG_FREI0R_MODULE(\"${name}\", \"${plugin}\")\n")
    add_library(${target} MODULE ${source})
    target_link_libraries(${target} PRIVATE BcgFilter::frei0r)
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${output_dir}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${_bcg_frei0r_map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${_bcg_frei0r_map}
                        -Wl,--no-undefined)
endfunction()

function(bcg_add_frei0r_filter name)
    cmake_parse_arguments(F "" "PLUGIN;INSTALLED_PLUGIN_DIR;DESTINATION;COMPONENT" "" ${ARGN})
    if(NOT F_PLUGIN)
        message(FATAL_ERROR "bcg_add_frei0r_filter(${name}): PLUGIN is missing")
    endif()
    include(GNUInstallDirs)
    if(NOT F_INSTALLED_PLUGIN_DIR)
        set(F_INSTALLED_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/bcgfilter)
    endif()
    if(NOT F_DESTINATION)
        set(F_DESTINATION lib/frei0r-1)
    endif()
    if(NOT F_COMPONENT)
        set(F_COMPONENT frei0r)
    endif()
    if(TARGET ${F_PLUGIN})
        set(built $<TARGET_FILE:${F_PLUGIN}>)
        set(file_name $<TARGET_FILE_NAME:${F_PLUGIN}>)
    else()
        get_filename_component(built ${F_PLUGIN} ABSOLUTE)
        get_filename_component(file_name ${F_PLUGIN} NAME)
    endif()
    if(IS_ABSOLUTE ${F_INSTALLED_PLUGIN_DIR})
        set(installed ${F_INSTALLED_PLUGIN_DIR}/${file_name})
    else()
        file(RELATIVE_PATH folder /${F_DESTINATION} /${F_INSTALLED_PLUGIN_DIR})
        set(installed ${folder}/${file_name})
    endif()

    _bcg_frei0r_module(${name}-frei0r ${CMAKE_BINARY_DIR}/frei0r-1 ${name} ${built})
    _bcg_frei0r_module(${name}-frei0r-installed ${CMAKE_CURRENT_BINARY_DIR}/frei0r-installed
                       ${name} ${installed})
    if(TARGET ${F_PLUGIN})
        add_dependencies(${name}-frei0r ${F_PLUGIN})
    endif()
    install(TARGETS ${name}-frei0r-installed LIBRARY DESTINATION ${F_DESTINATION}
            COMPONENT ${F_COMPONENT})
endfunction()
