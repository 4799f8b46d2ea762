#include "redis_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string find_redis_server() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream in(path);
        std::string folder;
        while (std::getline(in, folder, ':')) folders.push_back(folder);
    }
    folders.insert(folders.end(), {"/usr/bin", "/usr/sbin", "/usr/local/bin"});
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/redis-server";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A port the kernel just handed out and took back: free unless someone grabs it meanwhile, in
// which case redis-server will not start and we draw another.
uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
        port = ntohs(at.sin_port);
    }
    close(fd);
    return port;
}

bool answers_ping(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        const char ping[] = "PING\r\n";
        char reply[16] = {};
        ok = write(fd, ping, sizeof ping - 1) == sizeof ping - 1 && read(fd, reply, sizeof reply - 1) > 0 &&
             (std::string(reply).starts_with("+PONG") || std::string(reply).starts_with("-NOAUTH"));
    }
    close(fd);
    return ok;
}

}  // namespace

RedisProcess::RedisProcess(std::vector<std::string> extra) : _binary(find_redis_server()), _extra(std::move(extra)) {
    if (_binary.empty()) {
        _why = "redis-server is not installed (scripts/setup.sh installs it); skipping the Redis tests";
        return;
    }
    for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
        _port = free_port();
        launch();
    }
}

RedisProcess::~RedisProcess() { kill(); }

bool RedisProcess::launch() {
    const std::string log = _dir.path() + "/redis.log";
    std::vector<std::string> args = {_binary, "--port", std::to_string(_port), "--bind", "127.0.0.1",
                                     "--dir", _dir.path(), "--save", "", "--appendonly", "no",
                                     "--daemonize", "no", "--logfile", log};
    args.insert(args.end(), _extra.begin(), _extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its output goes to the log too: a redis-server left holding the test's pipes would keep
    // whoever reads them waiting.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _why = "cannot run " + _binary;
        return false;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        if (answers_ping(_port)) {
            _pid = pid;
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // exited: the port was taken, most likely
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    _why = "redis-server would not start on port " + std::to_string(_port) + ":\n" + text.str();
    return false;
}

void RedisProcess::kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
}

void RedisProcess::pause() {
    if (_pid > 0) ::kill(_pid, SIGSTOP);
}

void RedisProcess::resume() {
    if (_pid > 0) ::kill(_pid, SIGCONT);
}

bool RedisProcess::start_again() {
    kill();
    // The port was ours a moment ago; a few tries ride out the kernel letting go of it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (launch()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
