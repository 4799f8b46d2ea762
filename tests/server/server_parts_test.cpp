// Unit tests of the server's small parts: reading the flags, the connection cap that fits the
// descriptor limit, the player-name rules, and the JSON writer's escaping and number forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/descriptors.h"
#include "server/log.h"
#include "server/options.h"
#include "server/player_names.h"
#include "server/wire.h"

namespace {

// Puts a program name in front, because the parser is handed a whole argument list in the form
// main receives. The vector is taken by value, so the insertion leaves the caller's list alone.
ParsedOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "race_server");
    return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(Options, SecondsBecomeMillisecondsAndDefaultsStand) {
    const ParsedOptions defaults = parse({});
    ASSERT_TRUE(defaults.error.empty());
    EXPECT_EQ(defaults.options.port, 4173);
    EXPECT_EQ(defaults.options.host, "127.0.0.1");
    EXPECT_EQ(defaults.options.timings.countdown_ms, 3000);
    EXPECT_EQ(defaults.options.timings.race_ms, 120000);
    EXPECT_EQ(defaults.options.timings.garbage_ms, 1500);
    EXPECT_EQ(defaults.options.bot_strength, BotStrength::medium);

    // Covers both spellings, a flag followed by its value and flag=value, and fractions of a
    // second: 0.2 becomes 200 ms, and the pair 0.05:0.1 becomes 50 and 100. Port 0 and rate limit
    // 0 are accepted values, not errors.
    const ParsedOptions set = parse({"--countdown", "0.2", "--race=3", "--garbage-delay", "0.3", "--bot-pace",
                                     "0.05:0.1", "--bot-strength", "hard", "--port", "0", "--rate-limit", "0"});
    ASSERT_TRUE(set.error.empty()) << set.error;
    EXPECT_EQ(set.options.timings.countdown_ms, 200);
    EXPECT_EQ(set.options.timings.race_ms, 3000);
    EXPECT_EQ(set.options.timings.garbage_ms, 300);
    EXPECT_EQ(set.options.timings.bot_min_ms, 50);
    EXPECT_EQ(set.options.timings.bot_max_ms, 100);
    EXPECT_EQ(set.options.bot_strength, BotStrength::hard);
    EXPECT_EQ(set.options.port, 0);
    EXPECT_EQ(set.options.rate_per_second, 0.0);

    // Trusted proxies add up over repeated flags and comma lists; nobody is trusted by default.
    EXPECT_TRUE(defaults.options.addresses.trusted.empty());
    EXPECT_EQ(defaults.options.addresses.ipv6_prefix, 64);
    EXPECT_EQ(defaults.options.log_format, LogFormat::plain);
    // One address from the first flag and two from the comma list make three. The blank after the
    // comma must not spoil the second entry.
    const ParsedOptions proxied = parse({"--trusted-proxy", "127.0.0.1", "--trusted-proxy=10.0.0.0/8, fd00::/8",
                                         "--ipv6-prefix", "56", "--forwarded-header", "forwarded", "--log-format",
                                         "json"});
    ASSERT_TRUE(proxied.error.empty()) << proxied.error;
    EXPECT_EQ(proxied.options.addresses.trusted.size(), 3u);
    EXPECT_EQ(proxied.options.addresses.ipv6_prefix, 56);
    EXPECT_EQ(proxied.options.addresses.header, ForwardedHeader::forwarded);
    EXPECT_EQ(proxied.options.log_format, LogFormat::json);
}

TEST(Options, BadFlagsAndValuesAreReported) {
    // Most entries lie just outside a rule: a port above 65535 or with a fraction, a race of no
    // length, a pace whose minimum exceeds its maximum, a prefix of 33 bits where IPv4 has 32, one
    // of 129 where IPv6 has 128, a host name where an address is needed. The lone --port lacks its
    // value altogether.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},
        {"--port"},
        {"--port", "70000"},
        {"--port", "80.5"},
        {"--port", "http"},
        {"--race", "0"},
        {"--race", "-3"},
        {"--countdown", "nan"},
        {"--bot-pace", "2.5:1.2"},
        {"--bot-pace", "1.2"},
        {"--bot-strength", "godlike"},
        {"--host="},
        {"--trusted-proxy", "10.0.0.0/33"},
        {"--trusted-proxy", "proxy.example"},
        {"--ipv6-prefix", "8"},
        {"--ipv6-prefix", "129"},
        {"--forwarded-header", "x-real-ip"},
        {"--log-format", "xml"},
    };
    for (const auto& args : bad) {
        // The second word is printed only if there is one, since some entries consist of a single
        // flag.
        EXPECT_FALSE(parse(args).error.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    // Help and version are reported as actions, so a caller has to look at the action and not just
    // at the error text.
    EXPECT_EQ(parse({"--help"}).action, cli::Parsed::Action::help);
    EXPECT_EQ(parse({"--version"}).action, cli::Parsed::Action::version);
}

TEST(PlayerNames, TrimmedLengthAndFilterRules) {
    struct Case {
        const char* raw;
        const char* name;  // as kept, or empty on refusal
        const char* error;
    };
    // Length is counted in characters after trimming, not in bytes: twenty two-byte letters pass,
    // and a single letter between blanks is too short. The literal with \x01 is split in two
    // because a hexadecimal escape takes in every hex digit that follows and would swallow the b.
    const Case cases[] = {
        {"  Ada  ", "Ada", ""},
        {"Zoë", "Zoë", ""},
        {"ÅÅ", "ÅÅ", ""},  // two characters, four bytes
        {"12345678901234567890", "12345678901234567890", ""},
        {"123456789012345678901", "", "Names can have at most 20 characters."},
        {"ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", ""},  // 20 characters, 40 bytes
        {"", "", "Type at least 2 letters."},
        {" x ", "", "Type at least 2 letters."},
        {"player", "", "Please choose a different name."},
        {"PLAYER", "", "Please choose a different name."},
        {"a\x01" "b", "", "Please choose a different name."},
        {"ab\x7f", "", "Please choose a different name."},
        {"\xc3\x28", "", "Please choose a different name."},          // broken UTF-8
        {"\xc0\xaf\xc0\xaf", "", "Please choose a different name."},  // overlong slashes
        {"\xed\xa0\x80z", "", "Please choose a different name."},     // a surrogate
    };
    for (const Case& c : cases) {
        const NameCheck check = check_player_name(c.raw);
        EXPECT_EQ(check.name, c.name) << c.raw;
        // Both halves are checked: an accepted name comes with an empty error, and a refused one
        // with an empty name, so no part of a refused text is passed on.
        EXPECT_EQ(check.error, c.error) << c.raw;
    }
    EXPECT_EQ(name_key("Ada Ünal"), "ada ünal") << "letters of every script are folded";
}

TEST(ConnectionCap, FitsTwoDescriptorsAConnectionBesideTheServersOwn) {
    struct Case {
        int wanted;
        uint64_t descriptors;
        int threads;
        int cap;
    };
    // Worked through: (120 - 64) / 2 = 28 for one thread. Four threads need 64 + 3 * 6 = 82, which
    // leaves 38 descriptors and so 19 connections. With about a million descriptors the wanted
    // 10000 is the limit. In the last two cases the server's own share exceeds what there is, and
    // the result is raised to 1 instead of going to zero or below.
    const Case cases[] = {
        {10000, 120, 1, 28},         // 64 of its own, two a connection
        {10000, 120, 4, 19},         // and six more for each further thread
        {10000, 1u << 20, 16, 10000},
        {10000, 60, 1, 1},           // always room for one
        {10000, 100, 32, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection_cap(c.wanted, c.descriptors, c.threads), c.cap) << c.descriptors << " " << c.threads;
    }
}

TEST(JsonWriter, EscapesTextsAndRoundTripsNumbers) {
    std::string out;
    JsonWriter w(out);
    // Carries about as many digits as a double can hold, so a writer that shortened its numbers
    // would fail the exact comparison below.
    const double angle = -1.2345678901234567;
    // JSON has no form for NaN, so it is written as null. The largest int64_t is far above 2^53
    // and would lose its last digits if it passed through a double. The empty object inside the
    // list checks that commas and brackets come out right when values are nested.
    w.begin_object()
        .key("text").value(std::string_view("quote \" back \\ bell \x07 newline \n end"))
        .key("angle").value(angle)
        .key("big").value(std::numeric_limits<int64_t>::max())
        .key("none").value(std::nan(""))
        .key("list").begin_array().value(1).begin_object().end_object().end_array()
        .key("cells").cells({{0, 1, 2}, {3, 4, 5}})
        .key("empty").cells({})
        .end_object();
    // With exceptions turned off, a text that cannot be parsed gives a discarded value, and the
    // assertion can print the whole output.
    const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << out;
    EXPECT_EQ(parsed["text"], "quote \" back \\ bell \x07 newline \n end");
    EXPECT_EQ(parsed["angle"].get<double>(), angle);
    EXPECT_EQ(parsed["big"].get<int64_t>(), std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(parsed["none"].is_null());
    EXPECT_EQ(parsed["list"], nlohmann::json::parse("[1,{}]"));
    EXPECT_EQ(parsed["cells"], nlohmann::json::parse(R"([{"r":0,"c":1,"color":2},{"r":3,"c":4,"color":5}])"));
    EXPECT_EQ(parsed["empty"], nlohmann::json::array());
}

}  // namespace

TEST(Log, LinesInBothFormatsCarryTheLevelAndCannotBeForged) {
    const int64_t at = 1798705800123;  // 2026-12-31T08:30:00.123Z
    EXPECT_EQ(log_text(LogLevel::info, "room 1A2B3C created", {{"client", "192.0.2.7"}}, LogFormat::plain, at),
              "2026-12-31T08:30:00.123Z INFO room 1A2B3C created client=192.0.2.7\n");
    // In plain form a line break inside a message becomes a question mark, so one call gives one
    // line and a message cannot pose as a second entry.
    EXPECT_EQ(log_text(LogLevel::warning, "two\nlines", {}, LogFormat::plain, at),
              "2026-12-31T08:30:00.123Z WARN two?lines\n");
    const std::string line =
        log_text(LogLevel::error, "say \"hi\"\\\n\x1b[31m", {{"client", "a\"b"}}, LogFormat::json, at);
    ASSERT_TRUE(line.ends_with("}\n"));
    // The only line break is the one that ends the entry. The one inside the message is escaped,
    // and so the parsed message below comes back complete, control characters included, unlike in
    // the plain form.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["time"], "2026-12-31T08:30:00.123Z");
    EXPECT_EQ(parsed["level"], "error");
    EXPECT_EQ(parsed["message"], "say \"hi\"\\\n\x1b[31m");
    EXPECT_EQ(parsed["fields"]["client"], "a\"b");
    LogFormat format = LogFormat::plain;
    EXPECT_TRUE(parse_log_format("json", format));
    EXPECT_EQ(format, LogFormat::json);
    // Format names are matched with their case, so JSON in capitals is refused.
    EXPECT_FALSE(parse_log_format("JSON", format));
}
