# Debian packages (cpack -G DEB in the build folder), one for each thing a user installs:
#   bcgfilter          the plug-in alone, for hosts that load it (links no image library)
#   bcg                the reference host, which reads and writes files with libvips
#   bcgfilter-dialog   the settings dialog program, the only one that needs Qt
#   bcgfilter-dev      the header, the SDK and the CMake and pkg-config files
#   python3-bcgfilter  the Python package
#   bcgfilter-gimp     the GIMP 2.10 bridge
#   bcgfilter-gegl     GEGL operations of the plug-ins, for GIMP and the gegl tool
#   bcgfilter-frei0r   the filter for video tools, as a frei0r filter
#   bcgfilter-krita    the Krita extension
# Each package carries the project's copyright file and changelog in /usr/share/doc/<package>/;
# the libraries a package needs come from dpkg-shlibdeps, the project's own packages by version.

# The name and address in each package's Maintainer field and in its changelog's trailer. A
# distribution sets its own; the default is a placeholder in a domain reserved for examples.
set(BCG_PACKAGE_MAINTAINER "bcgfilter packagers <packagers@bcgfilter.example.org>"
    CACHE STRING "Maintainer of the Debian packages: \"Name <address>\"")

set(CPACK_PACKAGE_NAME bcgfilter)
set(CPACK_PACKAGE_VENDOR "the bcgfilter authors")
set(CPACK_PACKAGE_CONTACT "${BCG_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# No package-wide summary: CPack would put it before every package's own description, so that
# all packages had one synopsis. Each description's first line is its synopsis, and its lines
# stay within the 80 columns of a Debian description.
# The packaged programs and libraries are stripped; their debugging information stays in the
# build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(same_version "(= ${PROJECT_VERSION})")

# The Debian changelog is made from CHANGELOG.md: each "## VERSION (DATE)" section becomes an
# entry, its "- " items the entry's lines.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changes)
# Semicolons would split the sections as a CMake list: they travel as a control character.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" changes "${changes}")
string(REGEX MATCHALL "## [^\n]+\n\n([^#]|#[^#])*" sections "${changes}")
set(debian_changelog "")
foreach(section IN LISTS sections)
    string(REGEX MATCH "^## ([^ ]+) \\(([0-9-]+)\\)" heading "${section}")
    set(version ${CMAKE_MATCH_1})
    string(REPLACE "-" ";" date_parts "${CMAKE_MATCH_2}")
    list(GET date_parts 0 year)
    list(GET date_parts 1 month)
    list(GET date_parts 2 day)
    # Noon UTC of the release day, written as RFC 5322 wants it.
    execute_process(COMMAND date -u -R -d "${year}-${month}-${day} 12:00"
                    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "^## [^\n]+\n\n" "" items "${section}")
    string(STRIP "${items}" items)
    string(REGEX REPLACE "(^|\n)- " "\\1  * " items "${items}")
    string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" items "${items}")
    string(APPEND debian_changelog
           "bcgfilter (${version}) unstable; urgency=medium\n\n${items}\n\n"
           " -- ${BCG_PACKAGE_MAINTAINER}  ${stamp}\n\n")
endforeach()
string(STRIP "${debian_changelog}" debian_changelog)
string(REPLACE "${semicolon}" ";" debian_changelog "${debian_changelog}")
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog "${debian_changelog}\n")
# gzip -9n: the compression Debian's policy asks for, without a name or time in the header.
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/package/changelog COMMAND_ERROR_IS_FATAL ANY)

# bcg_debian_package(COMPONENT NAME SECTION DESCRIPTION [ARCHITECTURE all] [DEPENDS ...]
#                    [RECOMMENDS ...] [SUGGESTS ...] [ENHANCES ...]): one component as one
# package, with the copyright file and the changelog in its documentation folder.
function(bcg_debian_package component name section description)
    cmake_parse_arguments(P "" "ARCHITECTURE" "DEPENDS;RECOMMENDS;SUGGESTS;ENHANCES" ${ARGN})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
    if(P_ARCHITECTURE)
        set(CPACK_DEBIAN_${upper}_PACKAGE_ARCHITECTURE ${P_ARCHITECTURE} PARENT_SCOPE)
    endif()
    foreach(relation DEPENDS RECOMMENDS SUGGESTS ENHANCES)
        if(P_${relation})
            list(JOIN P_${relation} ", " joined)
            set(CPACK_DEBIAN_${upper}_PACKAGE_${relation} "${joined}" PARENT_SCOPE)
        endif()
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
                  ${CMAKE_BINARY_DIR}/package/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
    set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
endfunction()

set(CPACK_COMPONENTS_ALL)
# Without the dialog program the plug-in runs all the same and says that the dialog is not
# installed.
bcg_debian_package(runtime bcgfilter libs
"Brightness/contrast/gamma image-filter plug-in
libbcgfilter.so adjusts the brightness, contrast and gamma of 8-bit images for
hosts that load it with dlopen, on one thread or all of the machine's."
    RECOMMENDS bcgfilter-dialog)
if(TARGET bcg)
    bcg_debian_package(bcg bcg graphics
"Adjusts brightness, contrast and gamma of image files
bcg is the reference host of the bcgfilter plug-in: it reads image files with
libvips, runs the plug-in (or another of the same interface) on them, and
writes the results with their metadata, one file or whole folders."
        DEPENDS "bcgfilter ${same_version}")
endif()
if(TARGET bcg-dialog)
    # The program speaks the plug-in's own protocol, so it goes with the plug-in of its version;
    # it opens its windows through Qt's platform plugins (X11, Wayland).
    bcg_debian_package(dialog bcgfilter-dialog graphics
"Settings dialog of the bcgfilter plug-in
bcg-dialog shows the brightness/contrast/gamma plug-in's settings dialog, with
its live preview, and its message boxes in a process of its own, so that hosts
load no GUI toolkit."
        DEPENDS "bcgfilter ${same_version}" RECOMMENDS qt6-qpa-plugins)
endif()
bcg_debian_package(dev bcgfilter-dev libdevel
"Headers and SDK for bcgfilter hosts and filter plug-ins
The C header and CMake and pkg-config files for hosts of bcgfilter plug-ins,
and the static SDK for writing filters of the same interface: the entry points
of a filter class, the run contract, settings trees, pin descriptions, pixel
access and the block and box executors, with two example filters and the
guides in /usr/share/doc/bcgfilter-dev."
    DEPENDS "bcgfilter ${same_version}" SUGGESTS cmake pkg-config "g++ (>= 4:12)")
if(TARGET pybcgfilter)
    bcg_debian_package(python python3-bcgfilter python
"Brightness/contrast/gamma plug-in on numpy arrays, and bcg from Python
bcgfilter.adjust changes the brightness, contrast and gamma of 8-bit numpy
arrays as Pillow, imageio and OpenCV give them; bcgfilter.Plugin runs any
plug-in of the bcgfilter interface and bcgfilter.adjust_file reads, adjusts and
writes image files as bcg does. python3 -m bcgfilter.batch adjusts collections
of photographs on a Dask cluster."
        DEPENDS "bcgfilter ${same_version}" ${BCG_PYTHON_DEPENDS} python3-numpy
        RECOMMENDS python3-distributed)
endif()
if(TARGET bcg-gimp)
    # The bridge in GIMP's own plug-in folder, for every user.
    bcg_debian_package(gimppackage bcgfilter-gimp graphics
"Every bcgfilter plug-in in GIMP 2.10, with dialogs and previews
bcg-gimp puts the brightness/contrast/gamma plug-in under Colors, and every
other bcgfilter plug-in that describes its settings under Filters > bcgfilter,
each with a dialog and preview built from its description and a procedure for
scripts. Plug-ins are found in /usr/lib/bcgfilter and BCGFILTER_PLUGIN_PATH."
        DEPENDS "bcgfilter ${same_version}" "gimp (>= 2.10)" RECOMMENDS bcgfilter-dialog
        ENHANCES gimp)
endif()
if(TARGET bcgfilter-gegl)
    # The module lies in the folder where Debian's GEGL 0.4 looks for modules, so that GIMP 2.10
    # and the gegl tool find its operations; they call the installed plug-ins.
    bcg_debian_package(gegl bcgfilter-gegl graphics
"GEGL operations of the bcgfilter plug-ins, for GIMP and gegl
bcgfilter-gegl.so gives GEGL 0.4 an operation for each installed bcgfilter
plug-in that describes itself as a point or neighbourhood filter, among them
the brightness, contrast and gamma filter: GIMP 2.10 offers them in
Tools > GEGL Operation with an on-canvas preview, and the gegl tool runs them
on files."
        DEPENDS "bcgfilter ${same_version}" ENHANCES gimp gegl)
endif()
if(TARGET bcgfilter-frei0r-installed)
    bcg_debian_package(frei0r bcgfilter-frei0r video
"Brightness/contrast/gamma plug-in as a frei0r filter for video tools
bcgfilter.so runs the bcgfilter plug-in on video frames in frei0r hosts: ffmpeg
(-vf frei0r=bcgfilter), MLT's melt, Kdenlive and Shotcut (frei0r.bcgfilter) and
GStreamer (frei0r-filter-bcgfilter), with brightness, contrast, gamma and the
nine channel switches as frei0r parameters."
        DEPENDS "bcgfilter ${same_version}" ENHANCES ffmpeg melt gstreamer1.0-plugins-bad)
endif()
if(TARGET pybcgfilter AND BCG_KRITA)
    # Python files over python3-bcgfilter and PyQt5.
    bcg_debian_package(krita bcgfilter-krita graphics
"Brightness/contrast/gamma plug-in in Krita
A Python plug-in for Krita that adjusts the active paint layer with the
bcgfilter plug-ins: Filter > Adjust > Brightness / Contrast / Gamma... opens
the plug-in's own settings dialog with the layer as its preview and adjusts
8-bit RGB and greyscale layers within the selection. Enable it in Krita's
Python Plugin Manager."
        ARCHITECTURE all DEPENDS "python3-bcgfilter ${same_version}" python3-pyqt5
        RECOMMENDS krita bcgfilter-dialog ENHANCES krita)
endif()
include(CPack)
