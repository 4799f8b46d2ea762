#pragma once
// cli/build_stamp: which build a program is, for --version and the usage ping.
//
//   version() ...... the version text (the VANTU_VERSION_TEXT cache variable, the project's
//                    version by default)
//   commit() ....... the source commit the build was made from, with "-dirty" when the tree
//                    had changes the commit does not hold, or "unknown" outside a git checkout
//   build_type() ... the CMake build type ("Release", "Debug", ...), with "+sanitizers" when
//                    built with them
//   version_line(program) "PROGRAM VERSION (commit C, B build)", the line --version prints
//
// The version and build type are fixed at configure time (library vantu_build_stamp); the
// commit is looked up again on every build (cmake/commit_stamp.cmake), so a rebuild after a new
// commit reports the new one; it and version_line() come with vantu_cli.
// Nothing here touches the engine, the platform or any library: the race server links it too.

#include <string>
#include <string_view>

namespace cli {

std::string_view version();
std::string_view commit();
std::string_view build_type();
std::string version_line(std::string_view program);

}  // namespace cli
