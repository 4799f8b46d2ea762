# The platform layer: window, loop, input, canvas, text, pictures, store and audio, on SDL2
# + GLES 3 (desktop) or emscripten + WebGL 2 (web). Backends are whole files: exactly one of
# platform_sdl.cpp / platform_web.cpp is compiled. (HTTP lives in vantu_http, http.cmake.)

set(VANTU_RACE_SERVER "http://127.0.0.1:4173" CACHE STRING "Default race server address")
option(VANTU_USAGE_PING "Send the usage ping (phones only)" OFF)
if(VANTU_USAGE_PING)
    set(VANTU_USAGE_PING_VALUE true)
else()
    set(VANTU_USAGE_PING_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/build_info_values.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/build_info_values.cpp @ONLY)

add_library(vantu_platform STATIC
    build_info.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/build_info_values.cpp
    geometry2d.cpp
    input.cpp
    tessellate.cpp
    canvas.cpp
    sprite_atlas.cpp
    canvas_gl.cpp
    image.cpp
    text.cpp
    store.cpp
    file_writer.cpp
    worker_pool.cpp
    audio.cpp
    platform_common.cpp
    stb_impl.cpp
)
vantu_layer(vantu_platform)
target_include_directories(vantu_platform SYSTEM PRIVATE /usr/include/stb)
target_link_libraries(vantu_platform PUBLIC vantu_engine PRIVATE vantu_build_stamp)

if(EMSCRIPTEN)
    target_sources(vantu_platform PRIVATE platform_web.cpp store_io_web.cpp data_files_web.cpp)
    # The browser's side of engine/http_client.h: link this instead of vantu_http on the web.
    add_library(vantu_http_web STATIC http_client_fetch.cpp)
    vantu_layer(vantu_http_web)
    target_link_libraries(vantu_http_web PUBLIC vantu_engine)
else()
    find_package(SDL2 REQUIRED)
    find_package(Threads REQUIRED)
    target_sources(vantu_platform PRIVATE platform_sdl.cpp store_io_posix.cpp data_files_disk.cpp)
    target_link_libraries(vantu_platform PRIVATE SDL2::SDL2 GLESv2 Threads::Threads)
endif()
