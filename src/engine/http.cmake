# The HTTP client connection. Desktop: libcurl, and only this library sees curl's headers. The
# web build has the browser's fetch instead (vantu_http_web, with the web platform); net/ picks
# whichever exists.
if(NOT EMSCRIPTEN)
    find_package(CURL REQUIRED)
    add_library(vantu_http STATIC http_client_curl.cpp)
    vantu_layer(vantu_http)
    target_link_libraries(vantu_http PUBLIC vantu_engine PRIVATE CURL::libcurl)
endif()
