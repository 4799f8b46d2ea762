# The game's folders are layers (src/layers.txt): rules at the bottom, then the engine, art,
# audio and net, the game, the race, the screens, the capture tour and main() on top. Each
# library sees only its own layer and those below, so an include that runs up does not compile.
#
#   vantu_layer(<target>)   in a folder of src/, for each library or program defined there
#   vantu_check_layer_links()   once, after every folder: no target links a library above it
#
# How: for every folder of src/ the configure step makes ${CMAKE_BINARY_DIR}/layers/<folder>/,
# holding one symbolic link per folder that folder may include (itself and the folders below
# it, closed transitively), and the folder's targets take it as their include root instead of
# src/. A target's root is PUBLIC: whatever links it sees that much, never more, since its own
# root holds the same folders. Compiler messages name headers by the link's path
# (build/<preset>/layers/ui/engine/canvas.h is src/engine/canvas.h).
#
# tools/check_layers.py checks the same table over every file, file by file (also the programs
# around the game, and the table's exceptions), on every test run; this is the compiler's half.

set(VANTU_LAYER_TABLE ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTU_LAYER_TABLE})

# The rules of the table (its lines before "exceptions:"), as _below_<folder> lists.
file(STRINGS ${VANTU_LAYER_TABLE} _layer_lines)
set(_layer_folders "")
foreach(_line IN LISTS _layer_lines)
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "exceptions:")
        break()
    endif()
    if(_line MATCHES "^([^: ]+):(.*)$")
        set(_folder "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" _rest)
        separate_arguments(_rest UNIX_COMMAND "${_rest}")
        string(MAKE_C_IDENTIFIER "${_folder}" _id)
        set(_below_${_id} ${_rest})
        list(APPEND _layer_folders "${_folder}")
    endif()
endforeach()

# One include root per folder of src/.
set(VANTU_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
foreach(_folder IN LISTS _layer_folders)
    if(NOT _folder MATCHES "^src/(.+)$")
        continue()
    endif()
    set(_name "${CMAKE_MATCH_1}")
    set(_reach "${_folder}")
    set(_todo "${_folder}")
    while(_todo)
        list(POP_FRONT _todo _next)
        string(MAKE_C_IDENTIFIER "${_next}" _id)
        foreach(_below IN LISTS _below_${_id})
            if(NOT _below IN_LIST _reach)
                list(APPEND _reach "${_below}")
                list(APPEND _todo "${_below}")
            endif()
        endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY VANTU_LAYER_REACH_${_name} ${_reach})
    set(_root ${VANTU_LAYER_ROOTS}/${_name})
    file(REMOVE_RECURSE ${_root})
    file(MAKE_DIRECTORY ${_root})
    foreach(_seen IN LISTS _reach)
        if(_seen MATCHES "^src/(.+)$")
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_seen} ${_root}/${CMAKE_MATCH_1} SYMBOLIC)
        endif()
    endforeach()
endforeach()

function(vantu_layer target)
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${VANTU_LAYER_ROOTS}/${_folder})
        message(FATAL_ERROR "vantu_layer(${target}): src/${_folder} has no line in ${VANTU_LAYER_TABLE}")
    endif()
    set_property(TARGET ${target} PROPERTY VANTU_LAYER src/${_folder})
    set_property(GLOBAL APPEND PROPERTY VANTU_LAYERED_TARGETS ${target})
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${VANTU_LAYER_ROOTS}/${_folder})
    else()
        target_include_directories(${target} PUBLIC ${VANTU_LAYER_ROOTS}/${_folder})
    endif()
endfunction()

# Links follow the same order: a library or program of one folder links only libraries of its
# own folder and the folders below it (checked when every folder has been read).
function(vantu_check_layer_links)
    get_property(_targets GLOBAL PROPERTY VANTU_LAYERED_TARGETS)
    foreach(_target IN LISTS _targets)
        get_target_property(_folder ${_target} VANTU_LAYER)
        string(REGEX REPLACE "^src/" "" _name "${_folder}")
        get_property(_reach GLOBAL PROPERTY VANTU_LAYER_REACH_${_name})
        get_target_property(_links ${_target} LINK_LIBRARIES)
        foreach(_link IN LISTS _links)
            if(NOT TARGET "${_link}")
                continue()
            endif()
            get_target_property(_link_folder ${_link} VANTU_LAYER)
            if(_link_folder AND NOT _link_folder IN_LIST _reach)
                message(FATAL_ERROR "${_target} (${_folder}) links ${_link} (${_link_folder}), which is above "
                                    "it in ${VANTU_LAYER_TABLE}")
            endif()
        endforeach()
    endforeach()
endfunction()
