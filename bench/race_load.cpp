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
//   race_load --rooms 5000 --server-arg --threads --server-arg 4
//                                                one server, four threads
//   race_load --processes 4 --server-arg --redis --server-arg redis://127.0.0.1:6379 ...
//                                                four servers sharing one Redis
//   race_load --connect 127.0.0.1:4173,127.0.0.1:4174 --pid 1234,1235 ...
//                                                against servers started by hand
//   race_load --hello ...                        the bare Beast "hello" server instead
//   race_load --rooms 20000 --idle               rooms that nobody polls: the tick's cost
//
// With several servers, the two players of a room sit on different ones (room i is created on
// server i mod N and joined on the next), so every race crosses processes. Several players may
// share one keep-alive connection (--per-connection K: the connection polls each of them in
// turn, each still every 0.2 s), which keeps 20,000 rooms under the descriptor limits of one
// generator and one server. Client sockets are bound to a spread of 127.0.0.x source addresses
// so the ephemeral ports of one address do not run out. Client work is spread over --threads
// event loops so that the server, not the generator, is what runs out of CPU. Only loopback
// addresses are ever contacted.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "cli/command_line.h"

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
constexpr int SOURCE_ADDRESSES = 16;                         // 127.0.0.2 ... 127.0.0.17

struct Address {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
};

struct Settings {
    std::string server = RACE_SERVER_BINARY;
    std::vector<std::string> server_args;  // extra flags for every started server
    int processes = 1;
    int rooms = 100;
    double seconds = 10;
    double warmup = 2;
    int threads = 8;  // enough that the generator adds no queueing of its own to the latency
    int per_connection = 1;
    bool max = false;
    bool hello = false;
    bool idle = false;
    int pin_first = -1;  // CPUs the started servers are pinned to, so they have them to themselves
    int pin_last = -1;
    std::vector<Address> connect;  // with --pid: measure running servers instead of starting them
    std::vector<pid_t> pids;
};

// ---- the servers under test -----------------------------------------------------------------

struct ServerUnderTest {
    pid_t pid = 0;
    Address address;
    bool owned = false;
    std::string dir;

    ServerUnderTest() = default;
    ServerUnderTest(const ServerUnderTest&) = delete;
    ServerUnderTest& operator=(const ServerUnderTest&) = delete;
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
    std::vector<std::string> args;
    if (s.hello) {
        args = {HELLO_SERVER_BINARY, "--port", "0"};
    } else {
        // Races long enough to outlast the run, and no per-address limits: every simulated
        // player comes from a handful of loopback addresses.
        args = {s.server, "--port", "0", "--data", dir, "--countdown", "0", "--race", "3600",
                "--idle-timeout", "3600", "--rate-limit", "0", "--max-connections", "200000",
                "--connections-per-address", "200000"};
    }
    args.insert(args.end(), s.server_args.begin(), s.server_args.end());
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
            out.address.port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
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

double total_cpu(const std::vector<std::unique_ptr<ServerUnderTest>>& servers) {
    double sum = 0;
    for (const auto& s : servers) sum += cpu_seconds(s->pid);
    return sum;
}

long total_rss(const std::vector<std::unique_ptr<ServerUnderTest>>& servers) {
    long sum = 0;
    for (const auto& s : servers) sum += rss_kib(s->pid);
    return sum;
}

// Every thread of the process, not only its first: a server with --threads has several.
void pin_process(pid_t pid, const cpu_set_t& cpus) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        sched_setaffinity(static_cast<pid_t>(std::stoi(task.path().filename().string())), sizeof cpus, &cpus);
    }
}

// ---- one connection's worth of simulated players ---------------------------------------------

struct Seat {
    std::string code;
    std::string token;
    size_t server = 0;  // index of the server address this player talks to
    int round = 0;
    long count = 0;
};

struct Stats {
    std::vector<double> latencies_us;
    long requests = 0;
    long polls = 0;
    long errors = 0;
    long lost = 0;  // connections that failed or were closed: their players stop
};

class Racer : public std::enable_shared_from_this<Racer> {
public:
    Racer(asio::io_context& io, tcp::endpoint server, std::string source, std::vector<Seat> seats, bool paced,
          std::atomic<bool>& measuring, std::atomic<bool>& running, Stats& stats, uint64_t seed)
        : _stream(io), _timer(io), _server(server), _source(std::move(source)), _seats(std::move(seats)),
          _paced(paced), _measuring(measuring), _running(running), _stats(stats), _rng(seed) {}

    void start() {
        beast::error_code ec;
        tcp::socket& socket = _stream.socket();
        socket.open(tcp::v4(), ec);
        if (!ec) socket.bind(tcp::endpoint(asio::ip::make_address(_source), 0), ec);
        if (ec) return lose();
        _stream.async_connect(_server, [self = shared_from_this()](beast::error_code connect_ec) {
            if (connect_ec) return self->lose();
            self->_stream.socket().set_option(tcp::no_delay(true));
            // Players do not start in lock-step: each waits a random part of a poll pause.
            self->pause(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 199)(self->_rng)));
        });
    }

private:
    void lose() { _stats.lost += 1; }

    // Each player on the connection still polls every POLL_PAUSE; they take turns.
    std::chrono::milliseconds turn_pause() const {
        return std::chrono::milliseconds(POLL_PAUSE.count() / static_cast<long>(_seats.size()));
    }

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
        _turn = (_turn + 1) % _seats.size();
        Seat& seat = _seats[_turn];
        const bool shot = ++seat.count % SHOT_EVERY == 0;
        const double angle = std::uniform_real_distribution<double>(-2.9, -0.25)(_rng);
        // The request is written out by hand: the generator must cost far less than the server
        // it measures, or it runs out of CPU first.
        char body[160];
        const int length =
            shot ? std::snprintf(body, sizeof body, R"({"code":"%s","token":"%s","angle":%.6f,"round":%d})",
                                 seat.code.c_str(), seat.token.c_str(), angle, seat.round)
                 : std::snprintf(body, sizeof body, R"({"code":"%s","token":"%s","aim":%.6f})", seat.code.c_str(),
                                 seat.token.c_str(), angle);
        _request.clear();
        _request += shot ? "POST /api/shot HTTP/1.1\r\n" : "POST /api/poll HTTP/1.1\r\n";
        _request += "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: ";
        _request += std::to_string(length);
        _request += "\r\n\r\n";
        _request.append(body, static_cast<size_t>(length));
        _is_poll = !shot;
        _sent_at = Clock::now();
        asio::async_write(_stream, asio::buffer(_request), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->lose();
            self->_response = {};
            http::async_read(self->_stream, self->_buffer, self->_response,
                             [self](beast::error_code read_ec, size_t) { self->on_reply(read_ec); });
        });
    }

    void on_reply(beast::error_code ec) {
        if (ec) return lose();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - _sent_at).count();
        if (_measuring) {
            _stats.latencies_us.push_back(us);
            _stats.requests += 1;
            _stats.polls += _is_poll ? 1 : 0;
            // A shot refused because this player's board is already over still measures the server.
            _stats.errors += _response.result_int() >= 400 && _is_poll ? 1 : 0;
        }
        Seat& seat = _seats[_turn];
        if (seat.round == 0) {
            const json reply = json::parse(_response.body(), nullptr, false);
            if (reply.is_object() && reply.contains("round")) seat.round = reply["round"].get<int>();
        }
        pause(turn_pause());
    }

    beast::tcp_stream _stream;
    asio::steady_timer _timer;
    tcp::endpoint _server;
    std::string _source;
    std::vector<Seat> _seats;
    size_t _turn = 0;
    bool _paced;
    std::atomic<bool>& _measuring;
    std::atomic<bool>& _running;
    Stats& _stats;
    std::mt19937_64 _rng;
    std::string _request;
    http::response<http::string_body> _response;
    beast::flat_buffer _buffer;
    Clock::time_point _sent_at;
    bool _is_poll = true;
};

// ---- set-up over blocking connections ----------------------------------------------------------

class Blocking {
public:
    explicit Blocking(const Address& at) : _stream(_io) {
        _stream.connect(tcp::endpoint(asio::ip::make_address(at.host), at.port));
    }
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

// Room i is created on server i mod N and joined on the next one, so with several servers
// every room's two players are served by different processes. A server makes each room on the
// thread the creating connection reached, so rooms are created over several connections in
// turn, which the kernel spreads over the threads as it spreads real players.
constexpr size_t SETUP_LINKS = 16;

std::vector<Seat> open_rooms(const std::vector<Address>& servers, int rooms) {
    std::vector<std::vector<std::unique_ptr<Blocking>>> links(servers.size());
    for (size_t s = 0; s < servers.size(); ++s) {
        for (size_t l = 0; l < SETUP_LINKS; ++l) links[s].push_back(std::make_unique<Blocking>(servers[s]));
    }
    std::vector<Seat> seats;
    for (int i = 0; i < rooms; ++i) {
        const size_t first = static_cast<size_t>(i) % servers.size();
        const size_t second = (first + 1) % servers.size();
        const size_t link = (static_cast<size_t>(i) / servers.size()) % SETUP_LINKS;
        // Fixed names: numbered ones can spell words the name filter refuses.
        const json a = links[first][link]->post("create", {{"name", "Bench Ada"}});
        const json b =
            links[second][link]->post("join", {{"name", "Bench Bob"}, {"code", a.value("code", "")}});
        if (!a.contains("token") || !b.contains("token")) {
            std::fprintf(stderr, "race_load: could not open room %d: %s\n", i, b.dump().c_str());
            std::exit(1);
        }
        seats.push_back({a["code"], a["token"], first});
        seats.push_back({b["code"], b["token"], second});
    }
    return seats;
}

// The hello server has no rooms: its "players" send the same requests and get 27 bytes back.
std::vector<Seat> pretend_rooms(size_t servers, int rooms) {
    std::vector<Seat> seats;
    for (int i = 0; i < 2 * rooms; ++i) {
        seats.push_back({"ABC123", "00000000000000000000000000000000", static_cast<size_t>(i) % servers});
    }
    return seats;
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// "HOST:PORT" with a port from 1 to 65535.
std::string read_address(const std::string& at, std::vector<Address>& into) {
    const size_t colon = at.rfind(':');
    int port = 0;
    const char* end = at.data() + at.size();
    if (colon != std::string::npos && colon > 0) {
        const auto [stop, ec] = std::from_chars(at.data() + colon + 1, end, port);
        if (ec == std::errc() && stop == end && port >= 1 && port <= 65535) {
            into.push_back({at.substr(0, colon), static_cast<uint16_t>(port)});
            return {};
        }
    }
    return "--connect wants HOST:PORT, not '" + at + "'";
}

// "CPU" or "FIRST-LAST".
std::string read_pin(const std::string& v, Settings& s) {
    const std::vector<std::string> range = split(v, '-');
    int first = -1;
    int last = -1;
    const auto read = [](const std::string& text, int& out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size() && out >= 0;
    };
    if (range.empty() || range.size() > 2 || !read(range[0], first) || !read(range.back(), last) || last < first) {
        return "--pin wants CPU or FIRST-LAST, not '" + v + "'";
    }
    s.pin_first = first;
    s.pin_last = last;
    return {};
}

Settings read_settings(int argc, char** argv) {
    Settings s;
    cli::CommandLine line("race_load", "race_load: a load generator for race_server (see the top of bench/race_load.cpp).");
    const auto into_int = [](int& out) { return [&out](long long n) { out = static_cast<int>(n); }; };
    const auto into_double = [](double& out) { return [&out](double x) { out = x; }; };
    line.group("Load");
    line.option("--rooms", "N", "rooms of two players each (default 100)",
                cli::whole_number("--rooms", 1, 1000000, into_int(s.rooms)));
    line.option("--seconds", "S", "how long to measure (default 10)", cli::decimal("--seconds", 0.1, 86400, into_double(s.seconds)));
    line.option("--warmup", "S", "time before measuring (default 2)", cli::decimal("--warmup", 0, 86400, into_double(s.warmup)));
    line.option("--threads", "T", "the generator's event loops (default 8)",
                cli::whole_number("--threads", 1, 1024, into_int(s.threads)));
    line.option("--per-connection", "K", "players sharing one keep-alive connection (default 1)",
                cli::whole_number("--per-connection", 1, 100000, into_int(s.per_connection)));
    line.flag("--max", "players never pause between requests: the server's ceiling", s.max);
    line.flag("--idle", "rooms that nobody polls: the cost of the tick", s.idle);
    line.group("Servers");
    line.option("--server", "PATH", "the race_server binary to start (default: this build's)", cli::text(s.server));
    line.flag("--hello", "the bare Beast \"hello\" server instead", s.hello);
    line.option("--processes", "N", "servers to start (default 1)", cli::whole_number("--processes", 1, 256, into_int(s.processes)));
    line.forwarded("--server-arg", "FLAG", "a flag for every started server, one word each time (again for more)",
                   [&s](const std::string& v) {
                       s.server_args.push_back(v);
                       return std::string();
                   });
    line.option("--pin", "CPU|FIRST-LAST", "pin the started servers to these CPUs; the generator keeps off them",
                [&s](const std::string& v) { return read_pin(v, s); });
    line.repeated("--connect", "HOST:PORT", "measure servers already running (with one --pid each)",
                  [&s](const std::string& v) { return read_address(v, s.connect); });
    line.repeated("--pid", "PID", "the process of each --connect address",
                  cli::whole_number("--pid", 1, 1 << 30, [&s](long long n) { s.pids.push_back(static_cast<pid_t>(n)); }));
    line.option("--port", "PORT", "one running server on 127.0.0.1:PORT (with --pid)", [&s](const std::string& v) {
        return read_address("127.0.0.1:" + v, s.connect);
    });
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) std::exit(*status);
    if (!s.connect.empty() && s.connect.size() != s.pids.size()) {
        std::fprintf(stderr, "race_load: give one --pid for every --connect address\n");
        std::exit(2);
    }
    return s;
}

void pin_servers(const Settings& settings, const std::vector<std::unique_ptr<ServerUnderTest>>& servers) {
    if (settings.pin_first < 0) return;
    cpu_set_t mine;
    CPU_ZERO(&mine);
    for (int c = settings.pin_first; c <= settings.pin_last; ++c) CPU_SET(c, &mine);
    for (const auto& s : servers) pin_process(s->pid, mine);
    // The generator keeps off those cores.
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); ++c) {
        if (c < settings.pin_first || c > settings.pin_last) CPU_SET(c, &rest);
    }
    sched_setaffinity(0, sizeof rest, &rest);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = read_settings(argc, argv);
    std::vector<std::unique_ptr<ServerUnderTest>> servers;
    if (!settings.connect.empty()) {
        for (size_t i = 0; i < settings.connect.size(); ++i) {
            auto running = std::make_unique<ServerUnderTest>();
            running->address = settings.connect[i];
            running->pid = settings.pids[i];
            servers.push_back(std::move(running));
        }
    } else {
        for (int i = 0; i < settings.processes; ++i) {
            auto started = std::make_unique<ServerUnderTest>();
            if (!start_server(settings, *started)) {
                std::fprintf(stderr, "race_load: could not start %s\n",
                             settings.hello ? HELLO_SERVER_BINARY : settings.server.c_str());
                return 1;
            }
            servers.push_back(std::move(started));
        }
    }
    std::vector<Address> addresses;
    for (const auto& s : servers) addresses.push_back(s->address);

    pin_servers(settings, servers);
    const long rss_before = total_rss(servers);
    const std::vector<Seat> seats =
        settings.hello ? pretend_rooms(addresses.size(), settings.rooms) : open_rooms(addresses, settings.rooms);

    std::atomic<bool> measuring{false};
    std::atomic<bool> running{true};
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<Stats> stats(static_cast<size_t>(settings.threads));
    for (int t = 0; t < settings.threads; ++t) loops.push_back(std::make_unique<asio::io_context>(1));
    // Players of one server share connections K at a time; each connection gets its own loop
    // and source address in turn.
    size_t connections = 0;
    if (!settings.idle) {
        for (size_t server = 0; server < addresses.size(); ++server) {
            std::vector<Seat> mine;
            for (const Seat& seat : seats) {
                if (seat.server == server) mine.push_back(seat);
            }
            const tcp::endpoint endpoint(asio::ip::make_address(addresses[server].host), addresses[server].port);
            for (size_t first = 0; first < mine.size(); first += static_cast<size_t>(settings.per_connection)) {
                const size_t last = std::min(mine.size(), first + static_cast<size_t>(settings.per_connection));
                const size_t t = connections % loops.size();
                const std::string source = "127.0.0." + std::to_string(2 + connections % SOURCE_ADDRESSES);
                std::make_shared<Racer>(*loops[t], endpoint, source,
                                        std::vector<Seat>(mine.begin() + static_cast<std::ptrdiff_t>(first),
                                                          mine.begin() + static_cast<std::ptrdiff_t>(last)),
                                        !settings.max, measuring, running, stats[t], 1000 + connections)
                    ->start();
                connections += 1;
            }
        }
    }
    std::vector<std::thread> threads;
    for (auto& loop : loops) threads.emplace_back([&loop] { loop->run(); });

    std::this_thread::sleep_for(std::chrono::duration<double>(settings.warmup));
    // Memory is read with every player connected and polling: rooms plus their connections.
    const long rss_loaded = total_rss(servers);
    const double cpu_start = total_cpu(servers);
    const auto wall_start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.seconds));
    measuring = false;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double cpu = total_cpu(servers) - cpu_start;
    running = false;
    for (auto& loop : loops) loop->stop();
    for (std::thread& t : threads) t.join();

    std::vector<double> all;
    long requests = 0;
    long polls = 0;
    long errors = 0;
    long lost = 0;
    for (Stats& s : stats) {
        lost += s.lost;
        all.insert(all.end(), s.latencies_us.begin(), s.latencies_us.end());
        requests += s.requests;
        polls += s.polls;
        errors += s.errors;
    }
    const double p50 = percentile(all, 0.50) / 1000.0;
    const double p99 = percentile(all, 0.99) / 1000.0;
    const double per_room_kib = static_cast<double>(rss_loaded - rss_before) / settings.rooms;
    const char* pace = settings.idle ? "idle (nobody polls)"
                       : settings.max ? "no pauses (max throughput)"
                                      : "polling every 0.2 s";
    std::printf("race_load: %s%d rooms, %zu players on %zu connections to %zu server(s), %s, %.1f s measured, "
                "%d client threads\n",
                settings.hello ? "hello server, " : "", settings.rooms, seats.size(), connections, servers.size(),
                pace, wall, settings.threads);
    std::printf("  requests/s   %10.0f   (polls/s %.0f, shots/s %.0f, failed polls %ld, lost connections %ld)\n",
                requests / wall, polls / wall, (requests - polls) / wall, errors, lost);
    std::printf("  latency      p50 %.3f ms   p99 %.3f ms\n", p50, p99);
    std::printf("  server CPU   %.2f s in %.1f s = %.1f%% of one core; %.1f us per request\n", cpu, wall,
                100.0 * cpu / wall, requests > 0 ? 1e6 * cpu / requests : 0.0);
    std::printf("  server RSS   %ld KiB before rooms, %ld KiB with them: %.1f KiB per room\n", rss_before,
                rss_loaded, per_room_kib);
    return 0;
}
