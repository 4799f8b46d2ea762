/*
 * Runs the game headless as a child process for a named tour, waits for it under a time limit and
 * turns its log into lines that tests can query. run_tour is the way in: it takes a cached result,
 * else a reusable earlier log, else spawns the game. The TourRun methods then read only the
 * collected lines and the pictures in the run's folder, so they need no live process.
 */
#include "tour_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server_process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tour_tests {

std::string TourRun::line(const std::string& prefix) const {
    for (const std::string& l : lines) {
        if (l.rfind(prefix, 0) == 0) return l;
    }
    return "";
}

// The key must open the line or follow a space, so asking for "b" does not match inside "ab=1". In
// "a=1 b=2" the key "b" is found at its space, index 3, and the value starts after the next '=',
// at 6. A value ends at the next space; a missing key gives "".
std::string TourRun::field(const std::string& line, const std::string& key) {
    size_t at = line.rfind(key + "=", 0) == 0 ? 0 : line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at = line.find('=', at) + 1;
    const size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::optional<engine::Image> TourRun::shot(const std::string& name) const {
    return engine::load_image(dir + "/" + name + ".png");
}

bool TourRun::skipped(const std::string& name) const {
    const std::string prefix = "CAPTURE skipped ";
    for (const std::string& l : lines) {
        if (l.rfind(prefix, 0) != 0) continue;
        // With no colon, find returns npos and the length stays huge, so substr takes the rest of
        // the line.
        const std::string said = l.substr(prefix.size(), l.find(':') - prefix.size());
        const size_t star = said.find('*');
        if (star == std::string::npos) {
            if (said == name) return true;
            continue;
        }
        const std::string head = said.substr(0, star), tail = said.substr(star + 1);
        // The length test keeps head and tail from sharing characters: "ab*ba" must not match
        // "aba".
        if (name.size() >= head.size() + tail.size() && name.rfind(head, 0) == 0 &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

TourRun spawn(const std::string& tour, const std::vector<std::string>& extra, double limit_s) {
    TourRun run;
    run.dir = std::string(TOUR_OUT_ROOT) + "/" + tour;
    std::error_code ec;
    // Pictures of an earlier run must not pass for this one's. The save lies in the sibling
    // "-home" folder, which this does not touch, so it is removed on its own below.
    fs::remove_all(run.dir, ec);
    fs::create_directories(run.dir + "-home", ec);
    const std::string log = run.dir + ".log";
    const std::string save = run.dir + "-home/vantu.cfg";
    fs::remove(save, ec);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        // The tour's own variables come only from the test; none leak in from the caller's shell.
        if (v.rfind("QV_", 0) == 0 || v.rfind("VANTU_DATA_DIR=", 0) == 0 || v.rfind("LP_NUM_THREADS=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("QV_CAPTURE=" + run.dir);
    env.push_back("QV_SHOT_SIZE=" + std::to_string(SHOT_W) + "x" + std::to_string(SHOT_H));
    env.push_back("VANTU_DATA_DIR=" + run.dir + "-home");
    // One rasteriser thread: ctest runs tests side by side, and a tour that spreads its software
    // GL over every core starves the tests beside it for no gain in total work.
    env.push_back("LP_NUM_THREADS=1");
    env.insert(env.end(), extra.begin(), extra.end());
    // These pointers reach into the strings of env, so env must be complete by now: a later
    // push_back could move them.
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    const pid_t pid = spawn_logged({VANTU_BINARY, "--headless", "--save", save}, log, envp.data());
    if (pid < 0) return run;

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            // Reaps the killed child; the -1 then marks the timeout for the lines below, where
            // death by a signal also counts as not finished.
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.finished = status != -1 && WIFEXITED(status);
    run.exit_code = run.finished ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) run.lines.push_back(l);
    return run;
}

// The last run's folder and log, when VANTU_TOUR_REUSE=1 asks to judge them again and that run
// ended by itself: a quick way to work on the checks without waiting for the tour each time.
std::optional<TourRun> reuse(const std::string& tour) {
    const char* flag = std::getenv("VANTU_TOUR_REUSE");
    if (flag == nullptr || std::string(flag) != "1") return std::nullopt;
    TourRun run;
    run.dir = std::string(TOUR_OUT_ROOT) + "/" + tour;
    std::ifstream in(run.dir + ".log");
    for (std::string l; std::getline(in, l);) run.lines.push_back(l);
    // Without this line the log is of no use here, and the caller runs the tour afresh.
    if (run.line("CAPTURE done").empty()) return std::nullopt;
    run.finished = true;
    run.exit_code = 0;
    return run;
}

}  // namespace

// Results are kept by tour name alone, so env and limit_s count only on the first call for a tour.
// The returned reference stays good, since adding to a std::map does not move its entries.
const TourRun& run_tour(const std::string& tour, const std::vector<std::string>& env, double limit_s) {
    static std::map<std::string, TourRun> runs;
    auto it = runs.find(tour);
    if (it == runs.end()) {
        std::optional<TourRun> kept = reuse(tour);
        it = runs.emplace(tour, kept ? std::move(*kept) : spawn(tour, env, limit_s)).first;
    }
    return it->second;
}

}  // namespace tour_tests
