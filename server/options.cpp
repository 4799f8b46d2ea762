/*
 * Turns the server's command line and environment into a ParsedOptions, or into a refusal with its
 * reason. settings() is a table of option groups; each entry has its help text and a setter that
 * checks a value, often through read_seconds, read_number or read_count, and stores it in a
 * ServerOptions. command_line() feeds that table to a cli::CommandLine, so parsing and help come
 * from the same entries. parse_options() runs it, then applies the VANTU_REDIS_URL fallback and
 * last the check on --copy-boards, an order the check depends on. help_text() builds the same line
 * over throwaway options.
 */
#include "server/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "server/redis_client.h"

namespace {

// Durations are given in seconds on the command line (fractions allowed, so tests can run a
// whole race in a few seconds) and kept in milliseconds inside.
bool read_seconds(std::string_view text, int64_t& out_ms, double at_least_s) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must use up the whole text, so "3s" and "3 " are refused. from_chars also takes
    // no leading space or plus sign, and empty text is an error.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    // from_chars accepts "inf" and "nan", and a NaN would slip through both comparisons, hence
    // isfinite. The cap of 365 days, 31536000000 ms, keeps the conversion below far inside
    // int64_t.
    if (!std::isfinite(seconds) || seconds < at_least_s || seconds > 365.0 * 24 * 3600) return false;
    // Rounds rather than truncates: 1.005 times 1000 comes out just under 1005 in a double, and a
    // plain cast would give 1004.
    out_ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    return true;
}

// Reads a finite number with low and high both allowed. out is written only on success, so a
// refused value leaves the setting as it was.
bool read_number(std::string_view text, double& out, double low, double high) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (!std::isfinite(value) || value < low || value > high) return false;
    out = value;
    return true;
}

// "MIN:MAX" in seconds, for the bot's pace.
bool read_interval(std::string_view text, int64_t& low_ms, int64_t& high_ms) {
    // Splits at the first colon: "1.2:2.5" becomes 1200 and 2500 ms. A second colon stays in the
    // right half and makes read_seconds refuse it, as does an empty half.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int64_t low = 0;
    int64_t high = 0;
    if (!read_seconds(text.substr(0, colon), low, 0.01)) return false;
    if (!read_seconds(text.substr(colon + 1), high, 0.01)) return false;
    // Equal ends are allowed and give a fixed pace. Both halves are held in locals until this
    // check passes, so a bad interval never changes just one end.
    if (high < low) return false;
    low_ms = low;
    high_ms = high;
    return true;
}

// A whole number within [low, high].
bool read_count(std::string_view text, int& out, int low, int high) {
    double value = 0;
    // Going through a double means "10.5" is refused by the floor test, while "1e3" and "5.0" are
    // taken as 1000 and 5. The bounds are ints, so the cast below cannot overflow.
    if (!read_number(text, value, low, high) || value != std::floor(value)) return false;
    out = static_cast<int>(value);
    return true;
}

using Setter = std::function<bool(ServerOptions&, std::string_view)>;

// One command-line option: its name, what its value looks like, the --help lines (the default
// included), and how its value is read into the options (false refuses it).
struct Setting {
    // Written with its dashes, since the same text is registered as the option and quoted in the
    // error message.
    const char* name;
    const char* value;
    // A std::string rather than a literal, because the help of --threads includes the core count
    // found at run time.
    std::string help;
    Setter set;
    bool repeated = false;  // may be given again, or as a comma-separated list; each item is read
};

// The heading is more than help text: command_line() looks for "Files" to decide where
// --copy-boards goes.
struct Group {
    const char* heading;
    std::vector<Setting> settings;
};

// Every option of the server, in --help's order. Adding an option is adding a line here.
std::vector<Group> settings() {
    // The table is built anew on each call. Its setters capture nothing and get the ServerOptions
    // as an argument, so the entries are not tied to one set of options. A setter returns false to
    // refuse a value, and the reader in command_line() words the message.
    return {
        {"Network",
         {
             {"--host", "ADDRESS", "address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)",
              [](ServerOptions& o, std::string_view v) { o.host = v; return !v.empty(); }},
             {"--port", "N", "TCP port (default 4173; 0 picks a free port, printed at start)",
              [](ServerOptions& o, std::string_view v) {
                  double port = 0;
                  // Checked as a double before the cast: 70000 or 80.5 is refused here, where a
                  // cast to uint16_t would overflow or drop the fraction.
                  if (!read_number(v, port, 0, 65535) || port != std::floor(port)) return false;
                  o.port = static_cast<uint16_t>(port);
                  return true;
              }},
             {"--request-timeout", "S",
              "seconds a connection may take to send one request, or sit idle\n"
              "between requests, before it is closed (default 30)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.request_timeout_ms, 0.05); }},
             {"--header-timeout", "S", "seconds a connection may take to send a request's headers (default 10)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.header_timeout_ms, 0.05); }},
             {"--max-connections", "N",
              "open connections at most; further ones are closed at once (default\n"
              "10000, lowered to fit the process's file-descriptor limit)",
              [](ServerOptions& o, std::string_view v) { return read_count(v, o.max_connections, 1, 1000000); }},
             {"--connections-per-address", "N",
              "open connections one address may hold (default 64); a share of the\n"
              "connections is always kept for addresses that hold none",
              [](ServerOptions& o, std::string_view v) {
                  // The lower bound is 1, so 0 is refused here and does not mean "no limit",
                  // unlike --rate-limit, where 0 turns the limit off.
                  return read_count(v, o.connections_per_address, 1, 1000000);
              }},
             {"--threads", "N",
              "event loops serving connections (default: one per core, here " + std::to_string(core_count()) +
                  "; 0 means\n"
                  "the same); each room belongs to one of them, so a room never waits for\n"
                  "a lock; every per-address limit holds for the whole server",
              [](ServerOptions& o, std::string_view v) {
                  double n = 0;
                  if (!read_number(v, n, 0, 256) || n != std::floor(n)) return false;
                  // The 0 is replaced at once, so code reading o.threads after this setter finds a
                  // real number of loops. The cap of 256 applies to a number given by hand, not to
                  // the core count.
                  o.threads = n == 0 ? core_count() : static_cast<int>(n);
                  return true;
              }},
             {"--rate-limit", "N", "requests per second that one address may keep up (default 200; 0 = off)",
              [](ServerOptions& o, std::string_view v) { return read_number(v, o.rate_per_second, 0, 1e9); }},
             {"--rate-burst", "N", "requests one address may send in a burst above that rate (default 400)",
              [](ServerOptions& o, std::string_view v) { return read_number(v, o.rate_burst, 1, 1e9); }},
             {"--join-failures", "N",
              "wrong or taken room codes one address may try per minute before its\n"
              "joins are refused for the rest of the minute (default 5)",
              [](ServerOptions& o, std::string_view v) {
                  // Counts are stored straight into the nested limits; read_count leaves the
                  // default there when it refuses the text.
                  return read_count(v, o.limits.failed_joins_per_minute, 1, 1000000);
              }},
             {"--trusted-proxy", "CIDR",
              "a proxy or balancer in front (an address or range, IPv4 or IPv6;\n"
              "repeat the flag or separate with commas; default none). From it the\n"
              "client's address is taken from a PROXY protocol header (v1 or v2) at the\n"
              "start of a connection, else per request from the right-most entry of\n"
              "the forwarding header that is not itself a trusted proxy; every limit,\n"
              "the counted-wins rules and the logs then use that address. From any\n"
              "other peer those headers are ignored and a PROXY header is refused",
              [](ServerOptions& o, std::string_view v) {
                  // The detailed reason is dropped, as a setter reports only yes or no; the user
                  // sees the general "bad value" message with the text given. Being a repeated
                  // option, this runs once per item, and each call adds to what earlier ones
                  // stored.
                  std::string error;
                  return o.addresses.add_trusted(v, error);
              },
              true},
             {"--forwarded-header", "NAME",
              "x-forwarded-for (default) or forwarded: the one header the trusted\n"
              "proxies set (the other is passed through from the client, so it is\n"
              "never read)",
              [](ServerOptions& o, std::string_view v) {
                  // The comparison is exact, so "X-Forwarded-For" in capitals is refused. A
                  // refused name leaves the header chosen before in place.
                  if (v == "x-forwarded-for") o.addresses.header = ForwardedHeader::x_forwarded_for;
                  else if (v == "forwarded") o.addresses.header = ForwardedHeader::forwarded;
                  else return false;
                  return true;
              }},
             {"--ipv6-prefix", "N",
              "IPv6 clients are limited per network of this prefix length (default\n"
              "64, the share one household gets; 128 counts single addresses)",
              [](ServerOptions& o, std::string_view v) { return read_count(v, o.addresses.ipv6_prefix, 16, 128); }},
         }},
        {"Files",
         {
             {"--data", "DIR",
              "where the leaderboards live (DIR/race_server.db; default ./server-data,\n"
              "created if missing)",
              [](ServerOptions& o, std::string_view v) { o.data_dir = v; return !v.empty(); }},
             {"--web-root", "DIR", "serve the web build from DIR (index.html for \"/\"); default: none",
              [](ServerOptions& o, std::string_view v) { o.web_root = v; return true; }},
             {"--redis", "URL",
              "share the rooms, the quick-match queue, request rates, the\n"
              "leaderboards and install ids through the Redis at\n"
              "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB] (default port 6379,\n"
              "database 0; %XX escapes in USER and PASSWORD) instead of --data, so\n"
              "several server processes (behind any balancer) serve one game: each\n"
              "room is run by the process holding its lease, and taken over by\n"
              "another within about two seconds if that one dies. A Redis that does\n"
              "not answer within 0.7 s counts as gone: room requests get 503 at once.\n"
              "Also read from VANTU_REDIS_URL, which keeps a password off the\n"
              "command line (where every user of the machine can read it)",
              [](ServerOptions& o, std::string_view v) {
                  std::string error;
                  // The address is kept as text and parsed here just to test it. It is stored
                  // before the test, so after a refusal redis_url holds the bad text and must not
                  // be used.
                  o.redis_url = v;
                  return RedisUrl::parse(o.redis_url, error).has_value();
              }},
         }},
        {"Race timings (seconds; fractions allowed)",
         {
             {"--countdown", "S", "countdown before each race (default 3)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.countdown_ms, 0); }},
             {"--race", "S", "length of a race (default 120)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.race_ms, 0.1); }},
             {"--garbage-delay", "S", "fuse between an attack and its garbage landing (default 1.5)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.garbage_ms, 0); }},
             {"--quick-wait", "S",
              "how long a quick-match player waits for a rival before a practice\n"
              "bot steps in (default 20)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.quick_wait_ms, 0); }},
             {"--idle-timeout", "S",
              "a player who sends nothing for this long has left the room; a room\n"
              "with no one left is reclaimed (default 60)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.idle_ms, 0.1); }},
             {"--finished-timeout", "S",
              "a finished room without a rematch is reclaimed after this long\n"
              "(default 300)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.finished_ms, 0.1); }},
             {"--waiting-timeout", "S",
              "a waiting room whose player stopped polling is reclaimed after this\n"
              "long (default 20)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.waiting_idle_ms, 0.1); }},
             {"--waiting-per-address", "N", "waiting rooms one address may hold open (default 10)",
              [](ServerOptions& o, std::string_view v) {
                  return read_count(v, o.limits.waiting_per_address, 1, 1000000);
              }},
         }},
        {"Leaderboard",
         {
             {"--counted-race", "S", "a race shorter than this puts no win on the board (default 30)",
              [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.limits.counted_race_min_ms, 0); }},
             {"--counted-wins-per-pair", "N", "wins one name may get over the same rival per hour (default 3)",
              [](ServerOptions& o, std::string_view v) {
                  // 0 is accepted here, while --waiting-per-address and --join-failures start at
                  // 1.
                  return read_count(v, o.limits.counted_wins_per_pair_per_hour, 0, 1000000);
              }},
         }},
        {"Bot",
         {
             {"--bot-strength", "LEVEL", "easy, medium or hard (default medium)",
              [](ServerOptions& o, std::string_view v) { return parse_bot_strength(v, o.bot_strength); }},
             {"--bot-pace", "MIN:MAX", "seconds between the bot's shots (default 1.2:2.5)",
              [](ServerOptions& o, std::string_view v) {
                  // One option fills two fields, and read_interval sets both or neither, so the
                  // shortest pause cannot end up above the longest.
                  return read_interval(v, o.timings.bot_min_ms, o.timings.bot_max_ms);
              }},
             {"--bot-rooms", "N", "live practice-bot rooms at most (default 2000)",
              [](ServerOptions& o, std::string_view v) {
                  // This total and the per-address limit below are checked separately; nothing
                  // here requires the total to be the larger one.
                  return read_count(v, o.limits.bot_rooms_total, 0, 1000000);
              }},
             {"--bot-rooms-per-address", "N", "live practice-bot rooms one address may hold (default 3)",
              [](ServerOptions& o, std::string_view v) {
                  return read_count(v, o.limits.bot_rooms_per_address, 0, 1000000);
              }},
             {"--bot-plans-per-tick", "N",
              "bot shots worked out per 20 ms tick, all rooms together; more bots\n"
              "than this only think a little slower (default 16)",
              [](ServerOptions& o, std::string_view v) {
                  // The range starts at 1, unlike the two bot-room limits above, which may be 0.
                  return read_count(v, o.limits.bot_plans_per_tick, 1, 100000);
              }},
         }},
        {"Operators",
         {
             {"--log-format", "FORMAT",
              "plain (default: time, level, text) or json (one object a line with\n"
              "time, level, message and fields)",
              [](ServerOptions& o, std::string_view v) { return parse_log_format(v, o.log_format); }},
         }},
    };
}

// A raw string, so its line breaks are part of the text. Nothing in it is derived from the code: a
// change to the operator pages, the VANTU_ prefix or the rules for counted wins has to be made
// here by hand as well.
constexpr const char* FOOTER =
    R"(Pages for operators: GET /livez answers 200 while the process answers; GET /readyz 200
while it can serve rooms and store wins, else 503; GET /healthz counts and the store's state
(503 while the store is degraded); GET /metrics Prometheus text: requests by action and
status, latency, rooms by state, connections, leases, the store's failures and backlog.

Every option but --copy-boards can also be set in the environment, as VANTU_ and the
option's name in capitals with dashes as underscores (--port is VANTU_PORT, --web-root is
VANTU_WEB_ROOT); an option on the command line wins over the environment.

End rules: clearing your board first wins; a board whose bubbles reach the line loses; when
time runs out, fewer bubbles left wins and an equal count is a draw; a rival who leaves a
running race forfeits it. A win counts on the races board only when both players shot, the
race lasted --counted-race seconds, the two came from different addresses, and the pair of
names has not already traded --counted-wins-per-pair wins this hour.)";

// The whole command line: every setting writing into `options`, --copy-boards into `copy`.
std::unique_ptr<cli::CommandLine> command_line(ServerOptions& options, bool& copy) {
    // The readers added below keep a reference to options, so the returned line must not be used
    // after options is gone. Both callers hold the two in the same scope.
    auto line = std::make_unique<cli::CommandLine>("race_server", "race_server: the online race server of the bubble-shooter.");
    // The footer spells out this prefix with examples, so the two change together.
    line->environment("VANTU_");
    // The loop keeps the temporary table alive until it ends, and takes entries by non-const
    // reference so their setters can be moved out. The names and headings are literals and outlive
    // the table; the help strings do not.
    for (Group& group : settings()) {
        line->group(group.heading);
        for (Setting& setting : group.settings) {
            // Adapts a setter to what the parser expects: an empty string for success, otherwise
            // the message to show. The name is copied into the lambda because setting is gone once
            // the loop ends. For example, --port 70000 gives "bad value for --port: 70000".
            cli::Reader read = [&options, name = std::string(setting.name),
                                set = std::move(setting.set)](const std::string& v) {
                // A Redis address may hold a password: it is never echoed.
                const std::string shown = name == "--redis" ? RedisUrl::masked(v) : v;
                return set(options, v) ? std::string() : "bad value for " + name + ": " + shown;
            };
            // Of the entries above, only --trusted-proxy sets this; its reader is called for each
            // item, the others take a single value.
            if (setting.repeated) {
                line->repeated(setting.name, setting.value, setting.help, std::move(read));
            } else {
                line->option(setting.name, setting.value, setting.help, std::move(read));
            }
        }
        // The string_view makes this compare the text; two const char pointers would compare
        // addresses. Renaming the group without changing this line would drop --copy-boards from
        // the command line and from the help.
        if (group.heading == std::string_view("Files")) {
            // This flag is outside the table because it sets a bool beside the options and takes
            // no value. Env::none keeps it off the environment, as the footer promises, so a
            // variable left set cannot turn a normal start into a copy that exits.
            line->flag("--copy-boards",
                       "copy the leaderboards and install ids of --data into --redis (rows\n"
                       "Redis has for the same names are replaced), print the counts and exit",
                       copy, cli::Env::none);
        }
    }
    line->footer(FOOTER);
    return line;
}

}  // namespace

// hardware_concurrency() may return 0 when the number is unknown; answering 1 then means --threads
// 0 still gives one loop.
int core_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

ParsedOptions parse_options(int argc, const char* const* argv) {
    ParsedOptions parsed;
    // The readers write straight into parsed.options, and the flag into parsed.copy_boards, so
    // parsed has to exist before the line is built.
    const auto line = command_line(parsed.options, parsed.copy_boards);
    // Assigns only the cli::Parsed base, which carries the action and error. The options and
    // copy_boards filled in during the parse stay untouched.
    static_cast<cli::Parsed&>(parsed) = line->parse(argc, argv);
    // The Redis address's own variable (VANTU_REDIS works too, as for every option).
    const char* url = std::getenv("VANTU_REDIS_URL");
    // A fallback only: an address already set wins, and a variable that is set but empty counts as
    // not set. Checking for run first keeps a bad variable from replacing another outcome, such as
    // an earlier refusal.
    if (parsed.action == cli::Parsed::Action::run && parsed.options.redis_url.empty() && url != nullptr && *url) {
        std::string error;
        parsed.options.redis_url = url;
        // The same test as for --redis, but this refusal gives the parser's reason, where the
        // option's message shows the masked address. A caller must look at action before using the
        // options, since the rejected address is still in redis_url.
        if (!RedisUrl::parse(parsed.options.redis_url, error)) {
            parsed.action = cli::Parsed::Action::refuse;
            parsed.error = "bad value for VANTU_REDIS_URL: " + error;
        }
    }
    // Has to follow the fallback, so that an address from VANTU_REDIS_URL is enough for
    // --copy-boards. If that address was just refused, action is no longer run and the first error
    // is kept.
    if (parsed.action == cli::Parsed::Action::run && parsed.copy_boards && parsed.options.redis_url.empty()) {
        parsed.action = cli::Parsed::Action::refuse;
        parsed.error = "--copy-boards needs --redis URL";
    }
    return parsed;
}

// Parses nothing: the options and the flag exist only because command_line() needs something to
// bind to, and they live until the text has been made.
std::string help_text() {
    ServerOptions options;
    bool copy = false;
    return command_line(options, copy)->help();
}
