// race_server: the online race server of the bubble-shooter.
//
// Start-up: read the flags, open the leaderboard database and the web root, set up one shard
// per --threads (its own CSPRNG reader, rooms, HTTP server and 20 ms tick that moves its rooms
// on: countdowns, garbage, the bot, race ends, reclaiming; see server/shards), bind the port on
// each, print "race_server listening on http://HOST:PORT" (tests and scripts read the port from
// it), then run the shards until a signal. The leaderboard database has a thread of its own,
// so no request waits for the disk.
// SIGINT or SIGTERM stops accepting, lets replies in progress go out, and closes the database
// cleanly. Exit status: 0 after a clean stop, --help or --version, 2 for bad flags, 1 when start-up fails.

#include <csignal>
#include <cstdio>
#include <optional>
#include <memory>
#include <string>

#include <boost/asio/signal_set.hpp>

#include "server/board_copy.h"
#include "server/descriptors.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/options.h"
#include "server/redis_board_store.h"
#include "server/shards.h"
#include "server/sqlite_board_store.h"
#include "server/static_files.h"

namespace asio = boost::asio;

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "race_server: %s\n", text.c_str());
    return 1;
}

// --copy-boards: one pass from the SQLite file of --data into --redis, with progress.
int copy_boards(const ServerOptions& options) {
    std::string error;
    const std::optional<RedisUrl> url = RedisUrl::parse(options.redis_url, error);
    if (!url) return fail(error);
    const BoardCopyResult copied = copy_boards_to_redis(options.data_dir, *url, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    std::printf("copied %lld race rows, %lld solo rows and %lld install ids from %s to %s\n",
                static_cast<long long>(copied.races), static_cast<long long>(copied.solo),
                static_cast<long long>(copied.installs), options.data_dir.c_str(), url->text().c_str());
    if (!copied.ok) return fail(copied.error);
    return 0;
}

// The leaderboards: in Redis when several servers share them, else in SQLite under --data.
// `redis` is set when the boards are in Redis, for the shutdown to let go of its link.
std::unique_ptr<BoardStore> open_board_store(const ServerOptions& options, asio::io_context& io,
                                             RedisBoardStore*& redis, std::string& error) {
    if (options.redis_url.empty()) return SqliteBoardStore::open(options.data_dir, io.get_executor(), error);
    const std::optional<RedisUrl> url = RedisUrl::parse(options.redis_url, error);
    if (!url) return nullptr;
    auto store = std::make_unique<RedisBoardStore>(io, *url);
    store->start();
    redis = store.get();
    return store;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parse_options(argc, argv);
    if (const std::optional<int> status = cli::finish("race_server", parsed, help_text())) return *status;
    const ServerOptions& options = parsed.options;
    set_log_format(options.log_format);
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit reached (ulimit -f) must fail the write, as a full disk does, so the
    // store can keep the result and retry, instead of killing the server.
    std::signal(SIGXFSZ, SIG_IGN);
    if (parsed.copy_boards) return copy_boards(options);

    std::string error;
    monotonic_ms();  // starts the rooms' clock, and with it the uptime
    ServerShards shards(options.threads);
    RedisBoardStore* redis = nullptr;
    std::unique_ptr<BoardStore> board = open_board_store(options, shards.io(0), redis, error);
    if (!board) return fail(error);
    const std::optional<StaticFiles> files = StaticFiles::open(options.web_root, error);
    if (!files) return fail(error);
    const uint64_t descriptors = raise_descriptor_limit();
    const int cap = connection_cap(options.max_connections, descriptors, shards.count());
    if (!shards.build(options, cap, *board, *files, error)) return fail(error);
    if (!shards.listen(options.host, options.port, error)) return fail(error);

    asio::signal_set signals(shards.io(0), SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code ec, int signal) {
        if (ec) return;
        log_line(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        shards.stop();
        if (redis != nullptr) redis->stop_link();
    });

    shards.start();
    std::printf("race_server listening on http://%s:%u\n", options.host.c_str(), unsigned{shards.port()});
    std::fflush(stdout);
    if (cap < options.max_connections) {
        log_line("connection cap lowered from " + std::to_string(options.max_connections) + " to " +
                 std::to_string(cap) + " to fit the limit of " + std::to_string(descriptors) +
                 " open files (raise it with ulimit -n)");
    }
    const std::string boards = options.redis_url.empty() ? "data in " + options.data_dir
                                                         : "rooms and boards shared in " + RedisUrl::masked(options.redis_url);
    log_line("bot " + std::string(bot_strength_name(options.bot_strength)) + ", " + boards +
             (options.web_root.empty() ? std::string(", no web root") : ", web root " + options.web_root) + ", " +
             std::to_string(shards.count()) + (shards.count() == 1 ? " thread" : " threads"));

    shards.run();
    board->close();  // writes the queued results and checkpoints the log before we say so
    log_line("stopped");
    return 0;
}
