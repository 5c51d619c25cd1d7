# target_export_lists(<target> <list file>...)
#
# Generates the target's module-definition file from export lists. A list has one function a line:
#
#     <name> <argument bytes of a __stdcall function, or "cdecl"> <"plain" or "decorated">
#
# A decorated function is exported as _name@bytes. "#" starts a comment. The target's property
# EXPORT_LISTS names the lists, for a test of its export table.
function(target_export_lists target)
    set(definitions "EXPORTS\n")
    foreach(list_file IN LISTS ARGN)
        get_filename_component(list_file "${list_file}" ABSOLUTE)
        set_property(TARGET ${target} APPEND PROPERTY EXPORT_LISTS "${list_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
        file(STRINGS "${list_file}" lines REGEX "^[^#]")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE " *#.*" "" line "${line}")
            if(line MATCHES "^([A-Za-z0-9_]+) +cdecl +plain$")
                string(APPEND definitions "    ${CMAKE_MATCH_1}\n")
            elseif(line MATCHES "^([A-Za-z0-9_]+) +([0-9]+) +plain$")
                set(symbol "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
                string(APPEND definitions "    ${CMAKE_MATCH_1} = ${symbol}\n")
            elseif(line MATCHES "^([A-Za-z0-9_]+) +([0-9]+) +decorated$")
                set(symbol "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
                string(APPEND definitions "    _${symbol} = ${symbol}\n")
            else()
                message(FATAL_ERROR "${list_file}: not an export: ${line}")
            endif()
        endforeach()
    endforeach()
    set(def_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    file(GENERATE OUTPUT "${def_file}" CONTENT "${definitions}")
    # Not as a source file: CMake would leave it out when it links a program.
    target_link_options(${target} PRIVATE "${def_file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${def_file}")
endfunction()
