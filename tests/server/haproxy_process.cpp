/*
 * Runs HAProxy for a test: the constructor writes a configuration into the object's temporary
 * directory, spawns the process on a free port and polls that port until a connection succeeds.
 * The process id and the port together carry the outcome, since started() needs both. The log file
 * in the same directory supplies the reason when startup fails, and the destructor ends the child
 * before that directory goes away.
 */
#include "haproxy_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The error_code overload turns a refused connection into false instead of an exception, so this
// can be polled while the proxy is still starting.
bool accepts(uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

bool installed() {
    for (const char* path : {"/usr/sbin/haproxy", "/usr/bin/haproxy", "/usr/local/sbin/haproxy"}) {
        if (access(path, X_OK) == 0) return true;
    }
    return false;
}

}  // namespace

// Binding to port 0 makes the kernel choose. The acceptor closes on return, so the port is free
// but not reserved, and another process can take it before HAProxy binds.
uint16_t free_loopback_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

HaproxyProcess::HaproxyProcess(const std::string& backend) {
    if (!installed()) {
        _why = "haproxy is not installed (scripts/setup.sh installs it); skipping the proxy tests";
        return;
    }
    for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
        const uint16_t port = free_loopback_port();
        const std::string config = _dir.path() + "/haproxy.cfg";
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before the spawn. `backend` comes last because its lines continue the open
        // section.
        std::ofstream(config) << "global\n"
                                 "    maxconn 4000\n"
                                 "\n"
                                 "defaults\n"
                                 "    mode http\n"
                                 "    timeout connect 2s\n"
                                 "    timeout client 60s\n"
                                 "    timeout server 60s\n"
                                 "    timeout http-keep-alive 10s\n"
                                 "\n"
                                 "frontend vantu\n"
                                 "    bind 127.0.0.1:"
                              << port
                              << "\n"
                                 "    default_backend race_servers\n"
                                 "\n"
                                 "backend race_servers\n"
                                 "    balance roundrobin\n"
                              << backend;
        // With -db HAProxy stays in the foreground, so this pid is the one to watch and stop.
        _pid = spawn_logged({"haproxy", "-db", "-f", config}, _dir.path() + "/haproxy.log");
        if (_pid < 0) break;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            int status = 0;
            // WNOHANG returns 0 while the child runs. Getting the pid back means it has exited and
            // been reaped, so _pid is reset and the next attempt picks a new port.
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                break;
            }
            if (accepts(port)) {
                _port = port;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!started()) _why = "haproxy did not start: " + log();
}

HaproxyProcess::~HaproxyProcess() {
    // kill() with -1 or 0 would signal a whole set of processes instead of one child.
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    // Members are destroyed after this body, so waiting here keeps _dir in place until the process
    // has gone.
    waitpid(_pid, &status, 0);
}

std::string HaproxyProcess::log() const {
    std::ifstream in(_dir.path() + "/haproxy.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
