# The installed CMake package (find_package(BcgFilter)) and pkg-config files: BcgFilter::host
# and bcgfilter.pc give hosts the C header and the plug-in's path, BcgFilter::hostkit and
# bcgfilter-hostkit.pc give C++ hosts the host SDK, BcgFilter::sdk and bcgfilter-sdk.pc give
# filter authors the base routines.
include(CMakePackageConfigHelpers)

set(BCG_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/BcgFilter)
set(BCG_PLUGIN_PATH ${BCG_PLUGIN_DIR}/libbcgfilter.so)

# Hosts load the plug-in with dlopen and link none of its code: the header is all they need.
add_library(bcghostinterface INTERFACE)
set_target_properties(bcghostinterface PROPERTIES EXPORT_NAME host)
target_include_directories(bcghostinterface INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/contract/include>)
target_link_libraries(bcghostinterface INTERFACE ${CMAKE_DL_LIBS})
install(TARGETS bcghostinterface EXPORT BcgFilterTargets)
add_library(BcgFilter::host ALIAS bcghostinterface)

install(EXPORT BcgFilterTargets NAMESPACE BcgFilter:: DESTINATION ${BCG_CMAKE_PACKAGE_DIR}
        COMPONENT dev)
# The same targets for a project that uses this build tree without installing it; through
# add_subdirectory the ALIAS targets BcgFilter::sdk, BcgFilter::hostkit and BcgFilter::host serve.
export(EXPORT BcgFilterTargets NAMESPACE BcgFilter:: FILE ${CMAKE_BINARY_DIR}/package/BcgFilterTargets.cmake)
configure_package_config_file(cmake/BcgFilterConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/BcgFilterConfig.cmake
    INSTALL_DESTINATION ${BCG_CMAKE_PACKAGE_DIR}
    PATH_VARS BCG_PLUGIN_PATH CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/BcgFilterConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
# The build tree's package (BcgFilter_DIR=<build>/package) holds the files its configuration
# includes, as the installed one does.
foreach(file ${PROJECT_SOURCE_DIR}/plugin/bcgfilter.map ${PROJECT_SOURCE_DIR}/cmake/BcgCheckExports.cmake)
    configure_file(${file} ${CMAKE_BINARY_DIR}/package/ COPYONLY)
endforeach()
# A filter's shared library exports only the entry points, as the tone filter's does.
install(FILES ${CMAKE_BINARY_DIR}/package/BcgFilterConfig.cmake
              ${CMAKE_BINARY_DIR}/package/BcgFilterConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/plugin/bcgfilter.map
              ${PROJECT_SOURCE_DIR}/cmake/BcgCheckExports.cmake
        DESTINATION ${BCG_CMAKE_PACKAGE_DIR} COMPONENT dev)

# The .pc files find their prefix from where they lie, so a tree installed with
# `cmake --install build --prefix DIR` works wherever DIR is.
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE BCG_PC_DL)
file(RELATIVE_PATH BCG_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" BCG_PC_TO_PREFIX "${BCG_PC_TO_PREFIX}")
foreach(pc bcgfilter bcgfilter-hostkit bcgfilter-sdk)
    configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# The guides for filter and host authors and the examples they point to, laid out as in the
# source tree (docs/ beside examples/), so that their links work where they are installed.
set(BCG_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/bcgfilter-dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${BCG_DEV_DOCDIR}/examples
        COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/writing-a-filter.md ${PROJECT_SOURCE_DIR}/docs/writing-a-host.md
        DESTINATION ${BCG_DEV_DOCDIR}/docs COMPONENT dev)

# bcgfilter-frei0r: the tone filter as a frei0r filter for ffmpeg, MLT and GStreamer, in
# /usr/lib/frei0r-1/ where Debian's frei0r hosts look; bcg_add_frei0r_filter() for filter authors.
if(TARGET bcgfilter-frei0r-installed)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/BcgFrei0r.cmake ${PROJECT_SOURCE_DIR}/frei0r/frei0r.map
            DESTINATION ${BCG_CMAKE_PACKAGE_DIR} COMPONENT dev)
    foreach(file ${PROJECT_SOURCE_DIR}/cmake/BcgFrei0r.cmake ${PROJECT_SOURCE_DIR}/frei0r/frei0r.map)
        configure_file(${file} ${CMAKE_BINARY_DIR}/package/ COPYONLY)
    endforeach()
endif()
