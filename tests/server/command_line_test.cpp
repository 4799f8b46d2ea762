// The race server's command line as an operator meets it, against the real binary: --help
// explains every option and names its environment variable, --version says which build this
// is, options come from the environment, and an option on the command line wins over it.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http_client.h"
#include "server_process.h"

namespace fs = std::filesystem;

namespace {

// Every option the server has. A new option goes here too: the test below also fails on an
// option --help shows that this list lacks.
const std::vector<std::string> OPTIONS = {
    "--host", "--port", "--request-timeout", "--header-timeout", "--max-connections",
    "--connections-per-address", "--threads", "--rate-limit", "--rate-burst", "--join-failures",
    "--trusted-proxy", "--forwarded-header", "--ipv6-prefix", "--log-format",
    "--data", "--web-root", "--redis", "--countdown", "--race", "--garbage-delay", "--quick-wait",
    "--idle-timeout", "--finished-timeout", "--waiting-timeout", "--waiting-per-address",
    "--counted-race", "--counted-wins-per-pair", "--bot-strength", "--bot-pace", "--bot-rooms",
    "--bot-rooms-per-address", "--bot-plans-per-tick",
};
// Actions rather than settings: command-line only.
const std::vector<std::string> ACTIONS = {"--copy-boards", "--help", "--version"};

// "--web-root" is read from "VANTU_WEB_ROOT".
std::string variable_of(const std::string& option) {
    std::string name = "VANTU_";
    for (const char c : option.substr(2)) name += c == '-' ? '_' : static_cast<char>(std::toupper(c));
    return name;
}

// The options a --help text lists: each line that starts (after spaces) with "--NAME" or "-h,--NAME".
std::set<std::string> listed_options(const std::string& help) {
    std::set<std::string> listed;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || first > 4) continue;
        size_t at = line.find("--", first);
        if (at != first && !(line.compare(first, 3, "-h,") == 0 && at == first + 3)) continue;
        const size_t end = line.find_first_of(" =", at);
        listed.insert(line.substr(at, end - at));
    }
    return listed;
}

int run_server(std::vector<std::string> args, std::string& output, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), RACE_SERVER_BINARY);
    if (environment.empty()) return run_to_end(std::move(args), output);
    environment.insert(environment.begin(), "env");
    args.insert(args.begin(), environment.begin(), environment.end());
    return run_to_end(std::move(args), output);
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(ServerCommandLine, HelpExplainsEveryOptionAndItsVariable) {
    std::string help;
    ASSERT_EQ(run_server({"--help"}, help), 0) << help;
    std::set<std::string> expected(OPTIONS.begin(), OPTIONS.end());
    expected.insert(ACTIONS.begin(), ACTIONS.end());
    EXPECT_EQ(listed_options(help), expected) << help;
    for (const std::string& option : OPTIONS) {
        EXPECT_NE(help.find("(Env:" + variable_of(option) + ")"), std::string::npos) << option;
    }
    for (const std::string& action : ACTIONS) {
        EXPECT_EQ(help.find(variable_of(action)), std::string::npos) << action << " is not a setting";
    }
    EXPECT_NE(help.find("an option on the command line wins over the environment"), std::string::npos);
    EXPECT_NE(help.find("(default 4173"), std::string::npos) << "defaults are in the help";
}

TEST(ServerCommandLine, VersionSaysWhichBuild) {
    std::string output;
    ASSERT_EQ(run_server({"--version"}, output), 0) << output;
    EXPECT_EQ(output.rfind("race_server ", 0), 0u) << output;
    EXPECT_NE(output.find(" (commit "), std::string::npos) << output;
    EXPECT_NE(output.find(" build)\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("listening"), std::string::npos) << "--version starts no server";
}

TEST(ServerCommandLine, RefusedValuesSayWhereTheyCameFrom) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string says;
    };
    const Case cases[] = {
        {{"--rate-burst", "lots"}, {}, "race_server: bad value for --rate-burst: lots\n"},
        {{}, {"VANTU_RATE_BURST=lots"}, "race_server: bad value for --rate-burst: lots (from VANTU_RATE_BURST)\n"},
        {{}, {"VANTU_BOT_PACE=slow"}, "bad value for --bot-pace: slow (from VANTU_BOT_PACE)"},
        {{"--frobnicate"}, {}, "race_server: unknown option '--frobnicate'"},
        {{"--port"}, {}, "race_server: --port needs a value"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(run_server(c.args, output, c.environment), 2) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("Run 'race_server --help' for the options."), std::string::npos) << output;
    }
}

// The web root is the option a client can see from outside: "/" serves its index.html.
TEST(ServerCommandLine, EnvironmentSetsOptionsAndTheCommandLineWins) {
    TempDir site;
    const fs::path from_environment = fs::path(site.path()) / "environment";
    const fs::path from_flag = fs::path(site.path()) / "flag";
    write_file(from_environment / "index.html", "page from the environment");
    write_file(from_flag / "index.html", "page from the flag");
    TempDir data;
    {
        ServerProcess server(data.path(), {}, {"env", "VANTU_WEB_ROOT=" + from_environment.string()});
        ASSERT_TRUE(server.started()) << server.output();
        EXPECT_EQ(HttpClient(server.port()).get("/").body, "page from the environment");
    }
    {
        // A bad value in the environment is never read when the command line gives the option.
        ServerProcess server(data.path(), {"--web-root", from_flag.string(), "--rate-burst", "50"},
                             {"env", "VANTU_WEB_ROOT=" + from_environment.string(), "VANTU_RATE_BURST=lots"});
        ASSERT_TRUE(server.started()) << server.output();
        EXPECT_EQ(HttpClient(server.port()).get("/").body, "page from the flag");
    }
    {
        // --port 0 on the command line (the fixture's) wins over a port in the environment.
        ServerProcess server(data.path(), {}, {"env", "VANTU_PORT=1"});
        ASSERT_TRUE(server.started()) << server.output();
        EXPECT_NE(server.port(), 1);
    }
}

}  // namespace
