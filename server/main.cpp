// race_server: the online race server of the bubble-shooter.
//
// Start-up: read the flags, open the CSPRNG, the leaderboard database and the web root, bind
// the port, print "race_server listening on http://HOST:PORT" (tests and scripts read the port
// from it), then run everything on one thread: the HTTP sessions, a 20 ms tick that moves the
// rooms on (countdowns, garbage, the bot, race ends, reclaiming), and the signal handler. The
// leaderboard database alone has a thread of its own, so no request waits for the disk.
// SIGINT or SIGTERM stops accepting, lets replies in progress go out, and closes the database
// cleanly. Exit status: 0 after a clean stop or --help, 2 for bad flags, 1 when start-up fails.

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/api.h"
#include "server/descriptors.h"
#include "server/entropy.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/options.h"
#include "server/rate_limit.h"
#include "server/rooms.h"
#include "server/sqlite_board_store.h"
#include "server/static_files.h"

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds TICK{20};     // fine enough for a bot's aim to move smoothly
constexpr int TICKS_PER_SWEEP = 50;               // idle rate-limit buckets are dropped every second

int fail(const std::string& text) {
    std::fprintf(stderr, "race_server: %s\n", text.c_str());
    return 1;
}

// Runs the rooms' clock: a steady timer that re-arms itself from its own deadline, so ticks
// do not drift under load.
class Ticker {
public:
    Ticker(asio::io_context& io, std::function<void()> work) : _timer(io), _work(std::move(work)) {}
    void start() {
        _timer.expires_after(TICK);
        arm();
    }
    void stop() { _stopped = true; _timer.cancel(); }

private:
    void arm() {
        _timer.async_wait([this](boost::system::error_code ec) {
            if (ec || _stopped) return;
            _work();
            _timer.expires_at(_timer.expiry() + TICK);
            arm();
        });
    }

    asio::steady_timer _timer;
    std::function<void()> _work;
    bool _stopped = false;
};

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parse_options(argc, argv);
    if (parsed.show_help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "race_server: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    const ServerOptions& options = parsed.options;
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit reached (ulimit -f) must fail the write, as a full disk does, so the
    // store can keep the result and retry, instead of killing the server.
    std::signal(SIGXFSZ, SIG_IGN);

    std::string error;
    std::unique_ptr<SystemEntropy> entropy = SystemEntropy::open(error);
    if (!entropy) return fail(error);
    asio::io_context io(1);
    std::unique_ptr<SqliteBoardStore> board = SqliteBoardStore::open(options.data_dir, io.get_executor(), error);
    if (!board) return fail(error);
    const std::optional<StaticFiles> files = StaticFiles::open(options.web_root, error);
    if (!files) return fail(error);

    RoomStore rooms(options.timings, options.bot_strength, *entropy, options.limits);
    RaceApi api(rooms, *board);
    RateLimiter limiter(options.rate_per_second, options.rate_burst);
    const uint64_t descriptors = raise_descriptor_limit();
    const int cap = connection_cap(options.max_connections, descriptors);
    HttpServer server(io, api, *files, limiter,
                      HttpLimits{options.request_timeout_ms, options.header_timeout_ms, cap,
                                 options.connections_per_address});
    if (!server.listen(options.host, options.port, error)) return fail(error);

    int ticks = 0;
    Ticker ticker(io, [&] {
        const int64_t now = server.now_ms();
        api.tick(now, wall_ms());
        if (++ticks % TICKS_PER_SWEEP == 0) limiter.forget_idle(now);
    });
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code ec, int signal) {
        if (ec) return;
        log_line(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        ticker.stop();
        server.stop();
    });

    server.start();
    ticker.start();
    std::printf("race_server listening on http://%s:%u\n", options.host.c_str(), unsigned{server.port()});
    std::fflush(stdout);
    if (cap < options.max_connections) {
        log_line("connection cap lowered from " + std::to_string(options.max_connections) + " to " +
                 std::to_string(cap) + " to fit the limit of " + std::to_string(descriptors) +
                 " open files (raise it with ulimit -n)");
    }
    log_line("bot " + std::string(bot_strength_name(options.bot_strength)) + ", data in " + options.data_dir +
             (options.web_root.empty() ? std::string(", no web root") : ", web root " + options.web_root));

    io.run();
    board->close();  // writes the queued results and checkpoints the log before we say so
    log_line("stopped");
    return 0;
}
