# Test helpers that several test programs (and bench_frame) share, each compiled once:
#   vantu_test_server_process  starts race_server, redis-server or any child program on a free
#                              loopback port and keeps its log (server_process.h)
#   vantu_test_http_client     a small blocking HTTP/1.1 client over Boost.Beast (http_client.h)
find_package(Boost 1.74 REQUIRED)
add_library(vantu_test_server_process STATIC ${CMAKE_CURRENT_LIST_DIR}/server_process.cpp)
target_include_directories(vantu_test_server_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(vantu_test_server_process PRIVATE RACE_SERVER_BINARY="$<TARGET_FILE:race_server>")

add_library(vantu_test_http_client STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
target_include_directories(vantu_test_http_client PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vantu_test_http_client PUBLIC nlohmann_json::nlohmann_json PRIVATE Boost::headers)
target_compile_definitions(vantu_test_http_client PRIVATE BOOST_BEAST_USE_STD_STRING_VIEW BOOST_ASIO_NO_DEPRECATED)
