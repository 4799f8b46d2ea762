/*
 * Starts programs as child processes with their output captured in a file, and follows one server
 * child from launch to exit. The constructor spawns the server and polls its log until a complete
 * first line gives the port, the child exits or time runs out. After that, the log file is the one
 * channel for reading what the server printed. The process id is the shared state: it is -1
 * whenever there is no child left to signal or reap.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

pid_t spawn_logged(std::vector<std::string> args, const std::string& log, char* const* envp) {
    // These pointers lead into the strings of `args`, so `args` must stay unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open, so both streams share one file offset and append in turn instead of
    // overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int run_to_end(std::vector<std::string> args, std::string& output, char* const* envp) {
    TempDir scratch;
    const std::string log = scratch.path() + "/out.txt";
    const pid_t pid = spawn_logged(std::move(args), log, envp);
    if (pid < 0) return -1;
    int status = 0;
    // Waiting comes before reading, so the file holds the child's complete output.
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "race_server_test.XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    _path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(_path, ec);
}

std::vector<std::string> ServerProcess::quick_timings() {
    return {"--countdown", "0.2", "--race", "3", "--garbage-delay", "0.3", "--quick-wait", "5",
            "--bot-pace", "0.05:0.1", "--idle-timeout", "30", "--finished-timeout", "30", "--counted-race", "0.3"};
}

ServerProcess::ServerProcess(const std::string& data_dir, std::vector<std::string> flags,
                             std::vector<std::string> wrapper) {
    _log_path = _log_dir.path() + "/out.txt";
    std::vector<std::string> args = std::move(wrapper);
    for (const char* a : {RACE_SERVER_BINARY, "--port", "0", "--data"}) args.emplace_back(a);
    args.push_back(data_dir);
    args.insert(args.end(), flags.begin(), flags.end());
    _pid = spawn_logged(std::move(args), _log_path);
    if (_pid < 0) return;
    // The first line is the listening line; give a slow machine plenty of time for it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream in(_log_path);
        std::string line;
        // Reaching end of file means the newline is not there yet. A half-written line ending in
        // ":80" could otherwise pass for port 80 when the port is 8081, so it is read again.
        if (std::getline(in, line) && !in.eof()) {
            const std::string marker = "race_server listening on http://";
            const size_t at = line.find(marker);
            const size_t colon = line.rfind(':');
            if (at == 0 && colon != std::string::npos) _port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
            return;
        }
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            // The child is already reaped and its id may be reused, so stop() must not signal it.
            _pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ServerProcess::stop(int signal) {
    // kill() with -1 would signal every process it may reach. This also makes a repeated stop()
    // harmless.
    if (_pid <= 0) return -1;
    kill(_pid, signal);
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            // SIGKILL also ends a child suspended by SIGSTOP, so the blocking wait below can
            // finish.
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs before the members are destroyed, so the log directory outlives the child writing to it.
ServerProcess::~ServerProcess() { stop(); }

std::string ServerProcess::output() const {
    std::ifstream in(_log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServerProcess::prints(std::string_view text, double seconds) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The output is checked at least once, even when `seconds` is 0.
    do {
        if (output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < give_up);
    return false;
}
