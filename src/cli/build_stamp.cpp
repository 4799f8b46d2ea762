/*
 * Joins the program's name, version, commit and build type into one line, with a placeholder for
 * an empty version.
 */
#include "cli/build_stamp.h"

namespace cli {

std::string version_line(std::string_view program) {
    std::string line(program);
    line += ' ';
    line += version().empty() ? std::string_view("(no version)") : version();
    line += " (commit ";
    line += commit();
    line += ", ";
    line += build_type();
    line += " build)";
    return line;
}

}  // namespace cli
