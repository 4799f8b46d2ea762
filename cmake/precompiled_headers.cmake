# A precompiled header shared by the test programs: GoogleTest, GoogleMock, nlohmann/json and
# the standard headers the tests use are parsed once per build tree instead of once per test
# unit. One small host library precompiles them; every test program reuses its header
# (REUSE_FROM).
#
#   vantu_precompile(<target>)   in any folder, for a test program
#
# GCC takes a precompiled header only when the compiler flags match those it was made with and
# every macro it was made with is defined alike, so the host lives in the top-level folder (the
# global flags only, no definitions); a target's own definitions that these headers never look
# at do not matter. A program whose libraries pass flags these headers do look at (hiredis's
# _FILE_OFFSET_BITS, through race_server_core) would not take it: those go without. Should the
# header not be taken (-Winvalid-pch says so), the compiler reads the headers as text instead:
# slower, never wrong.
#
# The game's and the server's own code go without: a header forced into every unit can change
# which overload a call finds (std::quoted by argument-dependent lookup, for one). The fuzz and
# web builds build no tests.

set(VANTU_PCH OFF)
if(VANTU_TESTS AND NOT EMSCRIPTEN AND NOT VANTU_FUZZ)
    set(VANTU_PCH ON)
endif()

function(vantu_precompile target)
    if(VANTU_PCH)
        target_precompile_headers(${target} REUSE_FROM vantu_pch_tests)
    endif()
endfunction()

# The host: an object library of one empty unit in the top-level folder, made before any test.
if(VANTU_PCH)
    find_package(GTest REQUIRED)
    set(_unit ${CMAKE_BINARY_DIR}/pch/tests.cpp)
    if(NOT EXISTS ${_unit})
        file(WRITE ${_unit} "// The host unit of the tests' precompiled header.\n")
    endif()
    add_library(vantu_pch_tests OBJECT ${_unit})
    target_link_libraries(vantu_pch_tests PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
    target_precompile_headers(vantu_pch_tests PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
        <algorithm> <chrono> <cstdint> <filesystem> <fstream> <functional> <map> <memory> <optional>
        <sstream> <string> <string_view> <thread> <vector>)
endif()
