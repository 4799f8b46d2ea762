// cli/command_line: how values are read and refused, lists, the environment and its order
// against the command line, and what --help and --version show.

#include "cli/command_line.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/build_stamp.h"

namespace {

// A small program: a number, a text, a repeated list, a flag, and an action kept out of the
// environment.
struct Demo {
    int count = 0;
    std::string name = "default";
    std::vector<std::string> peers;
    bool loud = false;
    bool wipe = false;
    cli::CommandLine line{"demo", "demo: a program with a few options."};

    // The setters capture this, so a Demo has to stay where it was built: in a copied or moved one
    // they would still write to the old object.
    explicit Demo(bool with_environment) {
        line.group("Settings");
        // A setter answers with an empty string when it takes the value, and otherwise with the
        // message that parse() hands back as its error.
        line.option("--count", "N", "how many (default 0)", [this](const std::string& v) -> std::string {
            // The empty text needs its own test, since find_first_not_of finds nothing wrong in
            // it. The digit test comes before std::stoi because stoi alone would take "7x" as 7
            // and also accept a sign or leading spaces.
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return "--count wants digits, not '" + v + "'";
            count = std::stoi(v);
            return {};
        });
        line.option("--name", "TEXT", "a name", [this](const std::string& v) {
            name = v;
            return std::string();
        });
        // The setter sees one item at a time, after the split at the commas: "a,b" calls it with
        // "a" and then with "b".
        line.repeated("--peer", "ADDRESS", "a peer; again for more, or comma-separated", [this](const std::string& v) {
            if (v.find(' ') != std::string::npos) return "--peer wants an address, not '" + v + "'";
            peers.push_back(v);
            return std::string();
        });
        line.flag("--loud", "say more", loud);
        line.group("Actions");
        // Env::none keeps this option out of the environment even when environment() is called
        // below, so DEMO_WIPE=1 leaves wipe false.
        line.flag("--wipe", "wipe everything, then exit", wipe, cli::Env::none);
        // The prefix goes before the option's name in capitals: --count is read from DEMO_COUNT.
        if (with_environment) line.environment("DEMO_");
        line.footer("The end of the help.");
    }

    // Puts a program name in front, as in a real argv, so an empty list still gives argc 1. The
    // list is taken by value because it is changed here.
    cli::Parsed parse(std::vector<const char*> args) {
        args.insert(args.begin(), "demo");
        return line.parse(static_cast<int>(args.size()), args.data());
    }
};

// Sets environment variables for one scope.
class Environment {
public:
    // The last argument of setenv makes it replace a value that is already there, so a test does
    // not depend on the shell it is started from.
    explicit Environment(std::vector<std::pair<std::string, std::string>> values) : _values(std::move(values)) {
        for (const auto& [name, value] : _values) setenv(name.c_str(), value.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variables have to go before the next
    // test runs. They are removed, not put back to an earlier value.
    ~Environment() {
        for (const auto& [name, value] : _values) unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::string>> _values;
};

using Action = cli::Parsed::Action;

TEST(CommandLine, ReadsValuesAndRefusesWithOneLine) {
    struct Case {
        std::vector<const char*> args;
        Action action;
        std::string error;
        int count;
        std::string name;
    };
    const Case cases[] = {
        {{}, Action::run, "", 0, "default"},
        {{"--count", "7", "--name", "Ada"}, Action::run, "", 7, "Ada"},
        {{"--count=7", "--name=Ada Lovelace"}, Action::run, "", 7, "Ada Lovelace"},
        {{"--count", "1", "--count", "2"}, Action::run, "", 2, "default"},  // the last one counts
        {{"--name", "-3"}, Action::run, "", 0, "-3"},                        // a negative number is a value
        {{"--count", "x7"}, Action::refuse, "--count wants digits, not 'x7'", 0, "default"},
        {{"--count"}, Action::refuse, "--count needs a value", 0, "default"},
        {{"--count="}, Action::refuse, "--count needs a value", 0, "default"},
        {{"--colour", "red"}, Action::refuse, "unknown option '--colour'", 0, "default"},
        {{"stray"}, Action::refuse, "unexpected argument 'stray'", 0, "default"},
        {{"--help"}, Action::help, "", 0, "default"},
        {{"-h"}, Action::help, "", 0, "default"},
        {{"--version"}, Action::version, "", 0, "default"},
    };
    // Each case gets a fresh Demo, because parsing writes into its members and a value from one
    // case would show up in the next.
    for (const Case& c : cases) {
        Demo demo(false);
        const cli::Parsed parsed = demo.parse(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(parsed.action, c.action) << what;
        EXPECT_EQ(parsed.error, c.error) << what;
        // For refuse, help and version only the action and the error are compared; the count and
        // name in those rows are not looked at.
        if (c.action != Action::run) continue;
        EXPECT_EQ(demo.count, c.count) << what;
        EXPECT_EQ(demo.name, c.name) << what;
    }
}

TEST(CommandLine, RepeatedOptionsTakeEveryItemInOrder) {
    Demo demo(false);
    // Both spellings add to the same list, and the flag between them does not break the order.
    ASSERT_EQ(demo.parse({"--peer", "a,b", "--loud", "--peer=c"}).action, Action::run);
    EXPECT_EQ(demo.peers, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(demo.loud);
    // An empty item is more likely something left out than meant: it is refused, not skipped.
    Demo gaps(false);
    EXPECT_EQ(gaps.parse({"--peer", "a,,b"}).error, "--peer has an empty item in 'a,,b'");
    EXPECT_EQ(Demo(false).parse({"--peer", "a,"}).error, "--peer has an empty item in 'a,'");
    Demo refused(false);
    // The split comes before the setter's check, so "a" passes and the message quotes only the
    // item "b c", not the whole value.
    EXPECT_EQ(refused.parse({"--peer", "a,b c"}).error, "--peer wants an address, not 'b c'");
}

TEST(CommandLine, EnvironmentFillsWhatTheCommandLineLeaves) {
    // Stays set through all three blocks below, so the last one shows that variables which are
    // present go unread without environment().
    const Environment environment({{"DEMO_COUNT", "5"}, {"DEMO_NAME", "from the environment"},
                                   {"DEMO_PEER", "x,y"}, {"DEMO_LOUD", "1"}, {"DEMO_WIPE", "1"}});
    {
        Demo demo(true);
        ASSERT_EQ(demo.parse({}).action, Action::run);
        EXPECT_EQ(demo.count, 5);
        EXPECT_EQ(demo.name, "from the environment");
        EXPECT_EQ(demo.peers, (std::vector<std::string>{"x", "y"}));
        EXPECT_TRUE(demo.loud);
        EXPECT_FALSE(demo.wipe) << "an action is never taken from the environment";
    }
    {
        Demo demo(true);
        // The choice is made option by option: count and name come from the arguments, while
        // peers, which they do not mention, still come from DEMO_PEER.
        ASSERT_EQ(demo.parse({"--count", "9", "--name=flag"}).action, Action::run);
        EXPECT_EQ(demo.count, 9) << "the command line wins";
        EXPECT_EQ(demo.name, "flag");
        EXPECT_EQ(demo.peers, (std::vector<std::string>{"x", "y"}));
    }
    {
        Demo demo(false);
        ASSERT_EQ(demo.parse({}).action, Action::run);
        EXPECT_EQ(demo.count, 0) << "without environment() nothing is read from it";
    }
}

TEST(CommandLine, RefusedEnvironmentValueNamesItsVariable) {
    const Environment environment({{"DEMO_COUNT", "many"}, {"DEMO_NAME", "x"}});
    Demo demo(true);
    // The message is the setter's own with the variable's name added, so a user who typed no
    // --count can tell where 'many' came from.
    EXPECT_EQ(demo.parse({}).error, "--count wants digits, not 'many' (from DEMO_COUNT)");
    Demo overridden(true);
    // DEMO_COUNT still holds "many" here, so a successful parse shows that a variable is not even
    // checked once its option was given.
    EXPECT_EQ(overridden.parse({"--count", "3"}).action, Action::run) << "a flag wins before the variable is read";
    EXPECT_EQ(overridden.count, 3);
}

TEST(CommandLine, HelpListsEveryOptionWithItsVariable) {
    Demo demo(true);
    const std::string help = demo.line.help();
    // The space after "--wipe" is part of the search text. The variable of --peer is looked for
    // apart from "--peer ADDRESS", so whatever stands between the two is left open.
    for (const char* text : {"demo: a program with a few options.", "Settings:", "Actions:", "--count N (Env:DEMO_COUNT)",
                             "how many (default 0)", "--name TEXT (Env:DEMO_NAME)", "--peer ADDRESS", "(Env:DEMO_PEER)",
                             "--loud (Env:DEMO_LOUD)", "--wipe ", "--help", "--version", "The end of the help."}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
    EXPECT_EQ(help.find("DEMO_WIPE"), std::string::npos) << help;
    EXPECT_EQ(demo.line.environment_name("--wipe"), "");
    EXPECT_EQ(demo.line.environment_name("--loud"), "DEMO_LOUD");
}

TEST(Readers, NumbersWithinTheirBoundsAndNothingElse) {
    struct Case {
        std::string text;
        bool whole_ok;
        bool decimal_ok;
    };
    // Both bounds count as inside: 0 and 10 pass, 11 and -1 do not. Only "2.5" tells the two
    // readers apart. The spaced, "nan", "inf" and "0x3" rows are spellings that strtod would
    // accept, and "1e999" is too large for a double.
    const Case cases[] = {
        {"3", true, true},     {"0", true, true},      {"10", true, true},   {"2.5", false, true},
        {"11", false, false},  {"-1", false, false},   {"", false, false},   {" 3", false, false},
        {"3 ", false, false},  {"3x", false, false},   {"nan", false, false}, {"inf", false, false},
        {"1e999", false, false}, {"0x3", false, false},
    };
    for (const Case& c : cases) {
        // -1 lies outside 0 to 10, so finding it afterwards proves that the store callback was not
        // called.
        long long whole = -1;
        double decimal = -1;
        // The reader is built and called in one go: the first call fixes name, bounds and
        // callback, the second passes the text and returns the refusal, empty if there is none.
        const std::string why_whole = cli::whole_number("--n", 0, 10, [&](long long n) { whole = n; })(c.text);
        const std::string why_decimal = cli::decimal("--x", 0, 10, [&](double x) { decimal = x; })(c.text);
        EXPECT_EQ(why_whole.empty(), c.whole_ok) << "'" << c.text << "': " << why_whole;
        EXPECT_EQ(why_decimal.empty(), c.decimal_ok) << "'" << c.text << "': " << why_decimal;
        if (!c.whole_ok) EXPECT_EQ(whole, -1) << "a refused value is not stored";
        if (!c.decimal_ok) EXPECT_EQ(decimal, -1) << "a refused value is not stored";
    }
    EXPECT_EQ(cli::whole_number("--n", 0, 10, [](long long) {})("11"), "--n wants a whole number from 0 to 10, not '11'");
    // With Say::low the message names only the lower bound, though the upper bound of 10 is still
    // passed in.
    EXPECT_EQ(cli::whole_number("--n", 1, 10, [](long long) {}, cli::Say::low)("0"), "--n wants a whole number from 1, not '0'");
    // The bounds are printed in short form, 0.5 and 2, not with the six decimals std::to_string
    // would give.
    EXPECT_EQ(cli::decimal("--x", 0.5, 2, [](double) {})("3"), "--x wants a number from 0.5 to 2, not '3'");
}

TEST(BuildStamp, VersionLineNamesVersionCommitAndBuildType) {
    const std::string line = cli::version_line("demo");
    // The expected line is put together from the same three parts, so it holds for any build. Two
    // blank sides would also match, which is why each part is then checked for not being empty.
    EXPECT_EQ(line, "demo " + std::string(cli::version()) + " (commit " + std::string(cli::commit()) + ", " +
                        std::string(cli::build_type()) + " build)");
    EXPECT_FALSE(cli::version().empty());
    EXPECT_FALSE(cli::commit().empty());
    EXPECT_FALSE(cli::build_type().empty());
    Demo demo(false);
    EXPECT_EQ(demo.line.version(), line);
}

}  // namespace
