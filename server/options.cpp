#include "server/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

#include "server/redis_client.h"

namespace {

// Durations are given in seconds on the command line (fractions allowed, so tests can run a
// whole race in a few seconds) and kept in milliseconds inside.
bool read_seconds(std::string_view text, int64_t& out_ms, double at_least_s) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (!std::isfinite(seconds) || seconds < at_least_s || seconds > 365.0 * 24 * 3600) return false;
    out_ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    return true;
}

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
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int64_t low = 0;
    int64_t high = 0;
    if (!read_seconds(text.substr(0, colon), low, 0.01)) return false;
    if (!read_seconds(text.substr(colon + 1), high, 0.01)) return false;
    if (high < low) return false;
    low_ms = low;
    high_ms = high;
    return true;
}

// A whole number within [low, high].
bool read_count(std::string_view text, int& out, int low, int high) {
    double value = 0;
    if (!read_number(text, value, low, high) || value != std::floor(value)) return false;
    out = static_cast<int>(value);
    return true;
}

using Setter = std::function<bool(ServerOptions&, std::string_view)>;

const std::map<std::string_view, Setter>& setters() {
    static const std::map<std::string_view, Setter> table = {
        {"--host", [](ServerOptions& o, std::string_view v) { o.host = v; return !v.empty(); }},
        {"--port",
         [](ServerOptions& o, std::string_view v) {
             double port = 0;
             if (!read_number(v, port, 0, 65535) || port != std::floor(port)) return false;
             o.port = static_cast<uint16_t>(port);
             return true;
         }},
        {"--data", [](ServerOptions& o, std::string_view v) { o.data_dir = v; return !v.empty(); }},
        {"--redis",
         [](ServerOptions& o, std::string_view v) {
             std::string error;
             o.redis_url = v;
             return RedisUrl::parse(o.redis_url, error).has_value();
         }},
        {"--web-root", [](ServerOptions& o, std::string_view v) { o.web_root = v; return true; }},
        {"--countdown",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.countdown_ms, 0); }},
        {"--race",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.race_ms, 0.1); }},
        {"--garbage-delay",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.garbage_ms, 0); }},
        {"--idle-timeout",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.idle_ms, 0.1); }},
        {"--finished-timeout",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.finished_ms, 0.1); }},
        {"--quick-wait",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.quick_wait_ms, 0); }},
        {"--bot-pace",
         [](ServerOptions& o, std::string_view v) {
             return read_interval(v, o.timings.bot_min_ms, o.timings.bot_max_ms);
         }},
        {"--bot-strength",
         [](ServerOptions& o, std::string_view v) { return parse_bot_strength(v, o.bot_strength); }},
        {"--rate-limit",
         [](ServerOptions& o, std::string_view v) { return read_number(v, o.rate_per_second, 0, 1e9); }},
        {"--rate-burst",
         [](ServerOptions& o, std::string_view v) { return read_number(v, o.rate_burst, 1, 1e9); }},
        {"--request-timeout",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.request_timeout_ms, 0.05); }},
        {"--threads",
         [](ServerOptions& o, std::string_view v) {
             double n = 0;
             if (!read_number(v, n, 0, 256) || n != std::floor(n)) return false;
             o.threads = n == 0 ? core_count() : static_cast<int>(n);
             return true;
         }},
        {"--max-connections",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.max_connections, 1, 1000000); }},
        {"--connections-per-address",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.connections_per_address, 1, 1000000); }},
        {"--header-timeout",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.header_timeout_ms, 0.05); }},
        {"--waiting-timeout",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.timings.waiting_idle_ms, 0.1); }},
        {"--waiting-per-address",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.limits.waiting_per_address, 1, 1000000); }},
        {"--bot-rooms-per-address",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.limits.bot_rooms_per_address, 0, 1000000); }},
        {"--bot-rooms",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.limits.bot_rooms_total, 0, 1000000); }},
        {"--bot-plans-per-tick",
         [](ServerOptions& o, std::string_view v) { return read_count(v, o.limits.bot_plans_per_tick, 1, 100000); }},
        {"--join-failures",
         [](ServerOptions& o, std::string_view v) {
             return read_count(v, o.limits.failed_joins_per_minute, 1, 1000000);
         }},
        {"--counted-race",
         [](ServerOptions& o, std::string_view v) { return read_seconds(v, o.limits.counted_race_min_ms, 0); }},
        {"--counted-wins-per-pair",
         [](ServerOptions& o, std::string_view v) {
             return read_count(v, o.limits.counted_wins_per_pair_per_hour, 0, 1000000);
         }},
    };
    return table;
}

}  // namespace

int core_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

ParsedOptions parse_options(int argc, const char* const* argv) {
    ParsedOptions parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            parsed.show_help = true;
            continue;
        }
        if (arg == "--copy-boards") {
            parsed.copy_boards = true;
            continue;
        }
        std::string_view value;
        bool has_value = false;
        if (const size_t eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        const auto found = setters().find(arg);
        if (found == setters().end()) {
            parsed.error = "unknown flag " + std::string(arg);
            return parsed;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            value = argv[++i];
        }
        if (!found->second(parsed.options, value)) {
            // A Redis address may hold a password: it is never echoed.
            const std::string shown = arg == "--redis" ? RedisUrl::masked(value) : std::string(value);
            parsed.error = "bad value for " + std::string(arg) + ": " + shown;
            return parsed;
        }
    }
    // The Redis address may also come from the environment, so that a password in it need not be
    // on the command line (where every user of the machine can read it); --redis wins.
    if (const char* env = std::getenv("VANTU_REDIS_URL"); parsed.options.redis_url.empty() && env != nullptr && *env) {
        std::string error;
        parsed.options.redis_url = env;
        if (!RedisUrl::parse(parsed.options.redis_url, error)) parsed.error = "bad value for VANTU_REDIS_URL: " + error;
    }
    if (parsed.copy_boards && parsed.options.redis_url.empty()) parsed.error = "--copy-boards needs --redis URL";
    return parsed;
}

std::string help_text() {
    return R"(race_server: the online race server of the bubble-shooter.

Usage: race_server [flags]   (a flag's value may follow it or be joined with '=')

Network
  --host ADDRESS          address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)
  --port N                TCP port (default 4173; 0 picks a free port, printed at start)
  --request-timeout S     seconds a connection may take to send one request, or sit idle
                          between requests, before it is closed (default 30)
  --header-timeout S      seconds a connection may take to send a request's headers (default 10)
  --max-connections N     open connections at most; further ones are closed at once (default
                          10000, lowered to fit the process's file-descriptor limit)
  --connections-per-address N
                          open connections one address may hold (default 64); a share of the
                          connections is always kept for addresses that hold none
  --threads N             event loops serving connections (default: one per core, here )" +
           std::to_string(core_count()) + R"(; 0 means
                          the same); each room belongs to one of them, so a room never waits for
                          a lock; every per-address limit holds for the whole server
  --rate-limit N          requests per second that one address may keep up (default 200; 0 = off)
  --rate-burst N          requests one address may send in a burst above that rate (default 400)
  --join-failures N       wrong or taken room codes one address may try per minute before its
                          joins are refused for the rest of the minute (default 5)

Files
  --data DIR              where the leaderboards live (DIR/race_server.db; default ./server-data,
                          created if missing)
  --web-root DIR          serve the web build from DIR (index.html for "/"); default: none
  --redis URL             share the rooms, the quick-match queue, request rates, the
                          leaderboards and install ids through the Redis at
                          redis://[[USER]:PASSWORD@]HOST[:PORT][/DB] (default port 6379,
                          database 0; %XX escapes in USER and PASSWORD) instead of --data, so
                          several server processes (behind any balancer) serve one game: each
                          room is run by the process holding its lease, and taken over by
                          another within about two seconds if that one dies. A Redis that does
                          not answer within 0.7 s counts as gone: room requests get 503 at once.
                          Default: $VANTU_REDIS_URL (keeps a password off the command line)
  --copy-boards           copy the leaderboards and install ids of --data into --redis (rows
                          Redis has for the same names are replaced), print the counts and exit

Race timings (seconds; fractions allowed)
  --countdown S           countdown before each race (default 3)
  --race S                length of a race (default 120)
  --garbage-delay S       fuse between an attack and its garbage landing (default 1.5)
  --quick-wait S          how long a quick-match player waits for a rival before a practice
                          bot steps in (default 20)
  --idle-timeout S        a player who sends nothing for this long has left the room; a room
                          with no one left is reclaimed (default 60)
  --finished-timeout S    a finished room without a rematch is reclaimed after this long
                          (default 300)
  --waiting-timeout S     a waiting room whose player stopped polling is reclaimed after this
                          long (default 20)
  --waiting-per-address N waiting rooms one address may hold open (default 10)

Leaderboard
  --counted-race S        a race shorter than this puts no win on the board (default 30)
  --counted-wins-per-pair N
                          wins one name may get over the same rival per hour (default 3)

Bot
  --bot-strength LEVEL    easy, medium or hard (default medium)
  --bot-pace MIN:MAX      seconds between the bot's shots (default 1.2:2.5)
  --bot-rooms N           live practice-bot rooms at most (default 2000)
  --bot-rooms-per-address N
                          live practice-bot rooms one address may hold (default 3)
  --bot-plans-per-tick N  bot shots worked out per 20 ms tick, all rooms together; more bots
                          than this only think a little slower (default 16)

  --help                  this text

End rules: clearing your board first wins; a board whose bubbles reach the line loses; when
time runs out, fewer bubbles left wins and an equal count is a draw; a rival who leaves a
running race forfeits it. A win counts on the races board only when both players shot, the
race lasted --counted-race seconds, the two came from different addresses, and the pair of
names has not already traded --counted-wins-per-pair wins this hour.
)";
}
