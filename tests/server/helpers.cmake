# Test helpers that several test programs (and bench_frame) share, each compiled once:
#   vantu_test_server_process  starts race_server, redis-server or any child program on a free
#                              loopback port and keeps its log (server_process.h)
#   vantu_test_http_client     a small blocking HTTP/1.1 client over Boost.Beast (http_client.h)
find_package(Boost 1.74 REQUIRED)

# The race_server that the game's client tests (net, race, the leaderboard view) start as their
# peer: this tree's own, or, with VANTU_PEER_SERVER, another build's. The sanitizer pass points it
# at the release build's server: those tests look at the client, and building the server again
# with sanitizers only to talk to it would add the whole server's compile to the pass.
set(VANTU_PEER_SERVER "" CACHE FILEPATH "race_server binary the client tests talk to (empty: this build's own)")
function(vantu_race_server_peer target)
    if(VANTU_PEER_SERVER)
        target_compile_definitions(${target} PRIVATE RACE_SERVER_BINARY="${VANTU_PEER_SERVER}")
    else()
        target_compile_definitions(${target} PRIVATE RACE_SERVER_BINARY="$<TARGET_FILE:race_server>")
        add_dependencies(${target} race_server)
    endif()
endfunction()

add_library(vantu_test_server_process STATIC ${CMAKE_CURRENT_LIST_DIR}/server_process.cpp)
target_include_directories(vantu_test_server_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
vantu_race_server_peer(vantu_test_server_process)

add_library(vantu_test_http_client STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
target_include_directories(vantu_test_http_client PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vantu_test_http_client PUBLIC nlohmann_json::nlohmann_json PRIVATE Boost::headers)
target_compile_definitions(vantu_test_http_client PRIVATE BOOST_BEAST_USE_STD_STRING_VIEW BOOST_ASIO_NO_DEPRECATED)
