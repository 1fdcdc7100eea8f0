# bcg_publish_folder(<target>): the headers of the calling folder become reachable as
# "<folder>/<header>.h" for <target> and for the targets that link it, and for nobody else.
#
# Each target gets an include root of its own under <build>/include/<target>/ holding one
# symbolic link, named like the folder, to the folder. A source that includes a header of a
# subsystem it does not link therefore fails to compile, so the links cannot drift from the
# includes.
function(bcg_publish_folder target)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    endif()
endfunction()
