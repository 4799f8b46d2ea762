# The HTTP client connection (libcurl on desktop). Only this library sees curl's headers.
find_package(CURL REQUIRED)
add_library(vantu_http STATIC http_client_curl.cpp)
target_include_directories(vantu_http PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vantu_http PUBLIC vantu_engine PRIVATE CURL::libcurl)
