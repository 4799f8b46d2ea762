// race_load: a load generator for race_server.
//
// It starts the real server (or measures one already running), fills it with rooms of two
// simulated players each, every player on its own keep-alive connection, and then lets every
// player poll five times a second, as the game does, firing a shot now and then. It reports
// requests per second, the p50 and p99 latency of those requests, the CPU time the server
// spent (from /proc/PID/stat) and its memory per room (growth of its RSS over the rooms).
// With --max the players never pause between requests, which measures the server's ceiling.
//
//   race_load --rooms 1000 --seconds 10          paced like real games
//   race_load --rooms 100 --max                  as fast as the server will go
//   race_load --port 4173 --pid 1234 ...         against a server started by hand
//
// Client work is spread over --threads event loops so that the server, not the generator, is
// what runs out of CPU. Only loopback addresses are ever contacted.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

extern char** environ;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr auto POLL_PAUSE = std::chrono::milliseconds(200);  // the game's pause between polls
constexpr int SHOT_EVERY = 20;                               // one request in this many is a shot

struct Settings {
    std::string server = RACE_SERVER_BINARY;
    int rooms = 100;
    double seconds = 10;
    double warmup = 2;
    int threads = 8;  // enough that the generator adds no queueing of its own to the latency
    bool max = false;
    int pin = -1;       // CPU to pin the started server to, so it has one core to itself
    uint16_t port = 0;  // with --pid: measure a running server instead of starting one
    pid_t pid = 0;
};

// ---- the server under test ------------------------------------------------------------------

struct ServerUnderTest {
    pid_t pid = 0;
    uint16_t port = 0;
    bool owned = false;
    std::string dir;

    ~ServerUnderTest() {
        if (!owned || pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
    }
};

bool start_server(const Settings& s, ServerUnderTest& out) {
    std::string dir = (std::filesystem::temp_directory_path() / "race_load.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return false;
    out.dir = dir;
    const std::string log = dir + "/out.txt";
    // Races long enough to outlast the run, no rate limit (every player shares 127.0.0.1).
    std::vector<std::string> args = {s.server, "--port", "0", "--data", dir, "--countdown", "0", "--race", "3600",
                                     "--idle-timeout", "3600", "--rate-limit", "0", "--max-connections", "200000"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&out.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    out.owned = true;
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(log);
        std::string line;
        if (std::getline(in, line) && !in.eof()) {
            out.port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// utime + stime of the process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which sits in parentheses and may hold blanks.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// ---- one simulated player ---------------------------------------------------------------------

struct Stats {
    std::vector<double> latencies_us;
    long requests = 0;
    long polls = 0;
    long errors = 0;
};

class Racer : public std::enable_shared_from_this<Racer> {
public:
    Racer(asio::io_context& io, tcp::endpoint server, std::string code, std::string token, bool paced,
          std::atomic<bool>& measuring, std::atomic<bool>& running, Stats& stats, uint64_t seed)
        : _stream(io), _timer(io), _server(server), _code(std::move(code)), _token(std::move(token)),
          _paced(paced), _measuring(measuring), _running(running), _stats(stats), _rng(seed) {}

    void start() {
        _stream.async_connect(_server, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->_stream.socket().set_option(tcp::no_delay(true));
            // Players do not start in lock-step: each waits a random part of a poll pause.
            self->pause(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 199)(self->_rng)));
        });
    }

private:
    void pause(std::chrono::milliseconds wait) {
        if (!_running) return;
        if (!_paced) return send();
        _timer.expires_after(wait);
        _timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->send();
        });
    }

    void send() {
        if (!_running) return;
        const bool shot = ++_count % SHOT_EVERY == 0;
        const double angle = std::uniform_real_distribution<double>(-2.9, -0.25)(_rng);
        json body = {{"code", _code}, {"token", _token}};
        if (shot) {
            body["angle"] = angle;
            body["round"] = _round;
        } else {
            body["aim"] = angle;
        }
        _request = {http::verb::post, shot ? "/api/shot" : "/api/poll", 11};
        _request.set(http::field::host, "127.0.0.1");
        _request.set(http::field::content_type, "application/json");
        _request.body() = body.dump();
        _request.prepare_payload();
        _is_poll = !shot;
        _sent_at = Clock::now();
        http::async_write(_stream, _request, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            self->_response = {};
            http::async_read(self->_stream, self->_buffer, self->_response,
                             [self](beast::error_code read_ec, size_t) { self->on_reply(read_ec); });
        });
    }

    void on_reply(beast::error_code ec) {
        if (ec) return;
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - _sent_at).count();
        if (_measuring) {
            _stats.latencies_us.push_back(us);
            _stats.requests += 1;
            _stats.polls += _is_poll ? 1 : 0;
            // A shot refused because this player's board is already over still measures the server.
            _stats.errors += _response.result_int() >= 400 && _is_poll ? 1 : 0;
        }
        if (_round == 0) {
            const json reply = json::parse(_response.body(), nullptr, false);
            if (reply.is_object() && reply.contains("round")) _round = reply["round"].get<int>();
        }
        pause(POLL_PAUSE);
    }

    beast::tcp_stream _stream;
    asio::steady_timer _timer;
    tcp::endpoint _server;
    std::string _code;
    std::string _token;
    bool _paced;
    std::atomic<bool>& _measuring;
    std::atomic<bool>& _running;
    Stats& _stats;
    std::mt19937_64 _rng;
    http::request<http::string_body> _request;
    http::response<http::string_body> _response;
    beast::flat_buffer _buffer;
    Clock::time_point _sent_at;
    long _count = 0;
    int _round = 0;
    bool _is_poll = true;
};

// ---- set-up over one blocking connection ---------------------------------------------------

struct Seat {
    std::string code;
    std::string token;
};

class Blocking {
public:
    explicit Blocking(uint16_t port) : _stream(_io) { _stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
    json post(const std::string& action, const json& body) {
        http::request<http::string_body> req{http::verb::post, "/api/" + action, 11};
        req.set(http::field::host, "127.0.0.1");
        req.body() = body.dump();
        req.prepare_payload();
        http::write(_stream, req);
        http::response<http::string_body> res;
        http::read(_stream, _buffer, res);
        return json::parse(res.body(), nullptr, false);
    }

private:
    asio::io_context _io;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
};

std::vector<Seat> open_rooms(uint16_t port, int rooms) {
    Blocking http(port);
    std::vector<Seat> seats;
    for (int i = 0; i < rooms; ++i) {
        // Fixed names: numbered ones can spell words the name filter refuses.
        const json a = http.post("create", {{"name", "Bench Ada"}});
        const json b = http.post("join", {{"name", "Bench Bob"}, {"code", a.value("code", "")}});
        if (!a.contains("token") || !b.contains("token")) {
            std::fprintf(stderr, "race_load: could not open room %d: %s\n", i, b.dump().c_str());
            std::exit(1);
        }
        seats.push_back({a["code"], a["token"]});
        seats.push_back({b["code"], b["token"]});
    }
    return seats;
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

Settings read_settings(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "race_load: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--server") s.server = next();
        else if (arg == "--rooms") s.rooms = std::stoi(next());
        else if (arg == "--seconds") s.seconds = std::stod(next());
        else if (arg == "--warmup") s.warmup = std::stod(next());
        else if (arg == "--threads") s.threads = std::max(1, std::stoi(next()));
        else if (arg == "--max") s.max = true;
        else if (arg == "--pin") s.pin = std::stoi(next());
        else if (arg == "--port") s.port = static_cast<uint16_t>(std::stoi(next()));
        else if (arg == "--pid") s.pid = static_cast<pid_t>(std::stoi(next()));
        else {
            std::fprintf(stderr,
                         "usage: race_load [--rooms N] [--seconds S] [--warmup S] [--threads T] [--max] [--pin CPU]\n"
                         "                 [--server PATH | --port P --pid PID]\n");
            std::exit(2);
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = read_settings(argc, argv);
    ServerUnderTest server;
    if (settings.port != 0 && settings.pid != 0) {
        server.port = settings.port;
        server.pid = settings.pid;
    } else if (!start_server(settings, server)) {
        std::fprintf(stderr, "race_load: could not start %s\n", settings.server.c_str());
        return 1;
    }

    if (settings.pin >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(settings.pin, &one);
        sched_setaffinity(server.pid, sizeof one, &one);
        // The generator keeps off that core.
        cpu_set_t rest;
        CPU_ZERO(&rest);
        for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c) {
            if (c != settings.pin) CPU_SET(c, &rest);
        }
        sched_setaffinity(0, sizeof rest, &rest);
    }
    const long rss_before = rss_kib(server.pid);
    const std::vector<Seat> seats = open_rooms(server.port, settings.rooms);

    std::atomic<bool> measuring{false};
    std::atomic<bool> running{true};
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<Stats> stats(static_cast<size_t>(settings.threads));
    for (int t = 0; t < settings.threads; ++t) loops.push_back(std::make_unique<asio::io_context>(1));
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port);
    for (size_t i = 0; i < seats.size(); ++i) {
        const size_t t = i % loops.size();
        std::make_shared<Racer>(*loops[t], endpoint, seats[i].code, seats[i].token, !settings.max, measuring, running,
                                stats[t], 1000 + i)
            ->start();
    }
    std::vector<std::thread> threads;
    for (auto& loop : loops) threads.emplace_back([&loop] { loop->run(); });

    std::this_thread::sleep_for(std::chrono::duration<double>(settings.warmup));
    // Memory is read with every player connected and polling: rooms plus their connections.
    const long rss_loaded = rss_kib(server.pid);
    const double cpu_start = cpu_seconds(server.pid);
    const auto wall_start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.seconds));
    measuring = false;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double cpu = cpu_seconds(server.pid) - cpu_start;
    running = false;
    for (auto& loop : loops) loop->stop();
    for (std::thread& t : threads) t.join();

    std::vector<double> all;
    long requests = 0;
    long polls = 0;
    long errors = 0;
    for (Stats& s : stats) {
        all.insert(all.end(), s.latencies_us.begin(), s.latencies_us.end());
        requests += s.requests;
        polls += s.polls;
        errors += s.errors;
    }
    const double p50 = percentile(all, 0.50) / 1000.0;
    const double p99 = percentile(all, 0.99) / 1000.0;
    const double per_room_kib = static_cast<double>(rss_loaded - rss_before) / settings.rooms;
    std::printf("race_load: %d rooms, %zu players, %s, %.1f s measured, %d client threads\n", settings.rooms,
                seats.size(), settings.max ? "no pauses (max throughput)" : "polling every 0.2 s", wall,
                settings.threads);
    std::printf("  requests/s   %10.0f   (polls/s %.0f, shots/s %.0f, failed polls %ld)\n", requests / wall,
                polls / wall, (requests - polls) / wall, errors);
    std::printf("  latency      p50 %.3f ms   p99 %.3f ms\n", p50, p99);
    std::printf("  server CPU   %.2f s in %.1f s = %.0f%% of one core; %.1f us per request\n", cpu, wall,
                100.0 * cpu / wall, requests > 0 ? 1e6 * cpu / requests : 0.0);
    std::printf("  server RSS   %ld KiB before rooms, %ld KiB with them: %.1f KiB per room\n", rss_before,
                rss_loaded, per_room_kib);
    return 0;
}
