// The game's --help and --version, from the real program as a player runs it (neither opens a
// window).

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "server_process.h"

namespace {

// Every option the game has; a new one goes here too (the test fails on one --help shows that
// this list lacks).
const std::set<std::string> OPTIONS = {
    "--server", "--level", "--autoplay", "--race-bot", "--seed", "--size", "--data", "--save",
    "--headless", "--frames", "--shot", "--every", "--safe-top", "--help", "--version",
};

TEST(GameCommandLine, HelpExplainsEveryOption) {
    std::string help;
    ASSERT_EQ(run_to_end({VANTU_BINARY, "--help"}, help), 0) << help;
    std::set<std::string> listed;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // "  --level N   start straight in ..." or "  -h,--help   print this text ..."
        const size_t at = line.find("--");
        if (at != 2 && !(line.rfind("  -h,--", 0) == 0 && at == 5)) continue;
        const size_t name_end = line.find(' ', at);
        listed.insert(line.substr(at, name_end - at));
        EXPECT_GT(line.find_first_not_of(' ', name_end), name_end) << "an explanation follows: " << line;
    }
    EXPECT_EQ(listed, OPTIONS) << help;
    EXPECT_NE(help.find("Keys: Left/Right aim"), std::string::npos) << help;
}

TEST(GameCommandLine, VersionSaysWhichBuild) {
    std::string output;
    ASSERT_EQ(run_to_end({VANTU_BINARY, "--version"}, output), 0) << output;
    EXPECT_EQ(output.rfind("vantu ", 0), 0u) << output;
    EXPECT_NE(output.find(" (commit "), std::string::npos) << output;
    EXPECT_NE(output.find(" build)\n"), std::string::npos) << output;
}

}  // namespace
