// balance: plays every solo level many times with an aiming bot, in simulated time, and prints
// how each level went: wins, stars, moves left at the board clear, score. The report is for
// tuning decisions; it changes nothing.
//
//   balance [--levels A-B] [--plays N] [--seed S] [--json] [--help] [--version]
//
// Each play runs the real play controller (VantuPlay) frame by frame at 60 frames a second in a
// simulated engine, so a two-minute level takes a few milliseconds. A play's random draws (its
// colours, the bot's noise) come from a seed made of --seed, the level and the play number, so
// one level's rows never depend on which other levels were asked for. Progress goes to stderr,
// the report to stdout. Exit status 2 for bad arguments.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bot.h"
#include "cli/command_line.h"
#include "engine/sim_engine.h"
#include "game/play.h"
#include "rules/solo_rules.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;
constexpr double PLAY_LIMIT_MS = 30 * 60 * 1000.0;  // a play that runs longer counts as lost

// A shell that does nothing but keep the win dialog's figures.
class QuietShell final : public PlayShell {
public:
    ModalData win;
    bool won = false;
    void save_value(std::string_view, const SaveValue&) override {}
    void report_score() override {}
    void world_changed() override {}
    void close_modal() override {}
    void modal(Mode kind, const ModalData& data) override {
        if (kind == Mode::win) {
            won = true;
            win = data;
        }
    }
    void sync_ui() override {}
    bool lobby_open() override { return false; }
    void fever_changed() override {}
    void kelo_changed() override {}
    void open_home() override {}
    void open_map() override {}
    void buzz(const BuzzPattern&) override {}
    bool announce(std::string_view, int, bool) override { return true; }
    void toast(std::string_view) override {}
};

struct PlayResult {
    bool won = false;
    int stars = 0;
    int moves_left = 0;  // at the board clear
    int64_t score = 0;   // points of this level, rush included
    int moves = 0;       // the level's budget
};

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

PlayResult play_once(int level, uint64_t seed) {
    SimulatedEngine sim(seed);
    QuietShell shell;
    VantuPlay play;
    play.app = &shell;
    play.level = level;
    play.start();
    AimBot bot(mix(seed, 0xB07), FRAME_MS / 1000.0);

    PlayResult result;
    result.moves = play.moves_left;
    bool cleared = false;
    BotChoice plan;
    bool planned = false;  // plan holds the shot for the bubble now loaded
    const double end = sim.now() + PLAY_LIMIT_MS;
    while (sim.now() < end && !mode_in(play.mode(), {Mode::win, Mode::loss})) {
        if (play.mode() == Mode::play && !play.projectile) {
            if (!planned) {
                plan = bot.choose(play);
                planned = true;
            }
            if (plan.swap) {
                play.swap();  // refused during the reload: tried again next frame
                if (play.swap_at == VantuPlay::now()) plan.swap = false;
            } else {
                play.angle = plan.angle;
                play.fire();
                if (play.projectile) planned = false;
            }
        }
        sim.frame(FRAME_MS, [&](double dt) { play.frame(dt); });
        if (!cleared && play.mode() == Mode::rush) {
            cleared = true;
            result.moves_left = play.moves_left;
        }
    }
    result.won = shell.won;
    result.stars = shell.won ? shell.win.stars : 0;
    result.score = play.score - play.level_start_score;
    return result;
}

struct LevelRow {
    int level = 0;
    int plays = 0;
    int wins = 0;
    int moves = 0;
    double stars = 0;       // mean over wins
    double moves_left = 0;  // mean over wins
    double score = 0;       // mean over all plays

    double win_rate() const { return plays > 0 ? 100.0 * wins / plays : 0; }
    // Levels worth a look: nearly never won, or nearly always won with moves to spare.
    std::string note() const {
        if (win_rate() < 10) return "hard";
        if (win_rate() > 95 && moves_left > moves / 2.0) return "easy";
        return "";
    }
};

struct Options {
    int first = 1;
    int last = VantuSolo::LEVEL_COUNT;
    int plays = 20;
    uint64_t seed = 1;
    bool json = false;
};

bool parse_int(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const std::string copy(text);
    const long long v = std::strtoll(copy.c_str(), &end, 10);
    if (end == nullptr || *end != '\0') return false;
    out = v;
    return true;
}

// "A-B" or a single "A": levels 1 to 1000, A no later than B.
std::string read_levels(const std::string& v, Options& o) {
    const size_t dash = v.find('-');
    int64_t a = 0;
    int64_t b = 0;
    const bool read = dash == std::string::npos ? parse_int(v, a) && parse_int(v, b)
                                                : parse_int(v.substr(0, dash), a) && parse_int(v.substr(dash + 1), b);
    if (!read || a < 1 || b < a || b > 1000) return "--levels wants A-B or A, levels from 1 with A <= B, not '" + v + "'";
    o.first = static_cast<int>(a);
    o.last = static_cast<int>(b);
    return {};
}

void add_options(cli::CommandLine& line, Options& o) {
    line.option("--levels", "A-B", "levels to play (default 1-" + std::to_string(VantuSolo::LEVEL_COUNT) +
                                       "; a single A plays one level)",
                [&o](const std::string& v) { return read_levels(v, o); });
    line.option("--plays", "N", "plays per level (default 20)",
                cli::whole_number("--plays", 1, 100000, [&o](long long n) { o.plays = static_cast<int>(n); }));
    line.option("--seed", "S", "seed of every play's colours and the bot's noise (default 1)",
                [&o](const std::string& v) -> std::string {
                    int64_t n = 0;
                    if (!parse_int(v, n)) return "--seed wants a whole number, not '" + v + "'";
                    o.seed = static_cast<uint64_t>(n);
                    return {};
                });
    line.flag("--json", "the report as JSON instead of a table", o.json);
    line.footer("Progress goes to stderr, the report to stdout.");
}

void print_table(const std::vector<LevelRow>& rows) {
    std::printf("%5s %6s %7s %6s %10s %9s  %s\n", "level", "moves", "wins %", "stars",
                "moves left", "score", "note");
    for (const LevelRow& r : rows) {
        std::printf("%5d %6d %7.1f %6.2f %10.1f %9.0f  %s\n", r.level, r.moves, r.win_rate(),
                    r.stars, r.moves_left, r.score, r.note().c_str());
    }
}

void print_json(const std::vector<LevelRow>& rows, const Options& o) {
    nlohmann::json out = {{"plays", o.plays}, {"seed", o.seed}, {"levels", nlohmann::json::array()}};
    for (const LevelRow& r : rows) {
        out["levels"].push_back({{"level", r.level},
                                 {"moves", r.moves},
                                 {"plays", r.plays},
                                 {"wins", r.wins},
                                 {"win_rate", r.win_rate()},
                                 {"mean_stars", r.stars},
                                 {"mean_moves_left", r.moves_left},
                                 {"mean_score", r.score},
                                 {"note", r.note()}});
    }
    std::printf("%s\n", out.dump(2).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    cli::CommandLine line("balance", "balance: an aiming bot plays every solo level many times; how each went.");
    add_options(line, o);
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;

    std::vector<LevelRow> rows;
    const int levels = o.last - o.first + 1;
    for (int level = o.first; level <= o.last; ++level) {
        LevelRow row;
        row.level = level;
        double stars = 0;
        double left = 0;
        double score = 0;
        for (int p = 0; p < o.plays; ++p) {
            std::fprintf(stderr, "\rbalance: level %d (%d of %d), play %d of %d   ", level,
                         level - o.first + 1, levels, p + 1, o.plays);
            const PlayResult r = play_once(level, mix(mix(o.seed, level), p));
            row.moves = r.moves;
            row.plays += 1;
            score += static_cast<double>(r.score);
            if (r.won) {
                row.wins += 1;
                stars += r.stars;
                left += r.moves_left;
            }
        }
        row.stars = row.wins > 0 ? stars / row.wins : 0;
        row.moves_left = row.wins > 0 ? left / row.wins : 0;
        row.score = score / row.plays;
        rows.push_back(row);
    }
    std::fprintf(stderr, "\rbalance: %d levels x %d plays done%20s\n", levels, o.plays, "");
    if (o.json) {
        print_json(rows, o);
    } else {
        print_table(rows);
    }
    return 0;
}
