/*
 * Runs a real HAProxy or nginx as a child of the test program, in front of the servers under test.
 * Each constructor hands launch() a program name, a piece of configuration and the function that
 * wraps it in a whole config file. launch() then picks a port, writes the file, starts the program
 * and waits until the port takes connections. It ends with `_port` set or with the reason in
 * `_why`, and the destructor stops the child it left running.
 */
#include "proxy_process.h"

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

// Passing an error_code makes a refused connection an ordinary false instead of an exception, as
// launch() expects refusals while the proxy starts.
bool accepts(uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

// Looks in fixed folders, sbin among them, because an ordinary user's PATH often leaves sbin out.
// Empty means not found.
std::string find_program(const char* name) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
        const std::string path = std::string(folder) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The README's HAProxy recipe, on `port`, with the test's backend.
std::string haproxy_config(const std::string& dir, uint16_t port, const std::string& backend) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the proxy is told to read it.
    const std::string path = dir + "/haproxy.cfg";
    std::ofstream(path) << "global\n"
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
    return path;
}

// The README's nginx site, on `port`, inside the little a private nginx needs around it
// (its files in `dir`, not in /var).
std::string nginx_config(const std::string& dir, uint16_t port, const std::string& location) {
    const std::string path = dir + "/nginx.conf";
    std::ofstream(path) << "worker_processes 1;\n"
                           "pid "
                        << dir << "/nginx.pid;\n"
                        << "events {}\n"
                           "http {\n"
                           "    access_log off;\n"
                           "    client_body_temp_path "
                        << dir << "/body;\n    proxy_temp_path " << dir << "/proxy;\n    fastcgi_temp_path " << dir
                        << "/fastcgi;\n    uwsgi_temp_path " << dir << "/uwsgi;\n    scgi_temp_path " << dir
                        << "/scgi;\n"
                           "    server {\n"
                           "        listen 127.0.0.1:"
                        << port
                        << ";\n"
                           "        location / {\n"
                        << location
                        << "        }\n"
                           "    }\n"
                           "}\n";
    return path;
}

}  // namespace

// Port 0 lets the kernel choose. The acceptor closes on return, so the port is free but not
// reserved, and another process may take it first; launch() tries again with a new one.
uint16_t free_loopback_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

void ProxyProcess::launch(const char* program, const std::string& body, Config config) {
    const std::string binary = find_program(program);
    if (binary.empty()) {
        _why = std::string(program) + " is not installed (scripts/setup.sh installs it); skipping the proxy tests";
        return;
    }
    for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
        const uint16_t port = free_loopback_port();
        const std::string file = config(_dir.path(), port, body);
        std::vector<std::string> args{binary};
        // Both programs are kept in the foreground (-db, daemon off). Otherwise the started
        // process would exit after forking, and the wait below would take that for a failure.
        if (std::string(program) == "haproxy") {
            args.insert(args.end(), {"-db", "-f", file});
        } else {
            args.insert(args.end(), {"-e", "stderr", "-p", _dir.path(), "-c", file, "-g", "daemon off;"});
        }
        _pid = spawn_logged(args, _dir.path() + "/proxy.log");
        if (_pid < 0) break;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            int status = 0;
            // The child ended early, for instance because its port was taken. waitpid has reaped
            // it, so the pid is forgotten lest the destructor signal a process that reuses the
            // number.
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
    if (!started()) _why = std::string(program) + " did not start: " + log();
}

HaproxyProcess::HaproxyProcess(const std::string& backend) { launch("haproxy", backend, haproxy_config); }

NginxProcess::NginxProcess(const std::string& location) { launch("nginx", location, nginx_config); }

ProxyProcess::~ProxyProcess() {
    // kill() with 0 or -1 would reach a whole group of processes, not one child.
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    // Waits for the exit, so no zombie is left behind.
    waitpid(_pid, &status, 0);
}

// Gives empty text if the log was never written.
std::string ProxyProcess::log() const {
    std::ifstream in(_dir.path() + "/proxy.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
