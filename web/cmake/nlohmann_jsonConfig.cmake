# nlohmann/json for the web build. Debian's own config points at /usr/include, which would put
# the desktop C library's headers ahead of emscripten's; this one exposes only the json headers,
# through a folder in the build tree that links to them.
set(nlohmann_json_VERSION 3.11.2)
set(_vantu_json_root ${CMAKE_BINARY_DIR}/vantu_json_include)
if(NOT EXISTS ${_vantu_json_root}/nlohmann)
    file(MAKE_DIRECTORY ${_vantu_json_root})
    file(CREATE_LINK /usr/include/nlohmann ${_vantu_json_root}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_vantu_json_root})
endif()
set(nlohmann_json_FOUND TRUE)
