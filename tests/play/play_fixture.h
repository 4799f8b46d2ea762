#pragma once
// Shared set-up for the play controller tests: a simulated engine, a shell and a sound player
// that record every call, and helpers that start exact boards and fly shots frame by frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/sim_engine.h"
#include "game/play.h"
#include "rules/board.h"

// Every call the controller makes on the shell, as short texts ("toast:BOMB earned!").
class RecordingShell : public PlayShell {
public:
    std::vector<std::string> calls;
    std::vector<std::string> shown;    // announcements that the gate let through
    std::vector<std::string> dropped;  // announcements it dropped
    std::vector<std::pair<std::string, SaveValue>> saved;  // save_value calls in order
    std::vector<std::pair<std::string, ModalData>> modals;
    std::vector<BuzzPattern> buzzes;
    std::vector<std::string> toasts;
    bool lobby = false;
    MemorySaveStore store;
    AnnounceGate gate;

    void save_value(std::string_view key, const SaveValue& value) override {
        saved.emplace_back(std::string(key), value);
        store.store_value(key, value);
        calls.push_back("save_value:" + std::string(key));
    }
    void report_score() override { calls.push_back("report_score"); }
    void world_changed() override { calls.push_back("world_changed"); }
    void close_modal() override { calls.push_back("close_modal"); }
    void modal(Mode kind, const ModalData& data) override {
        modals.emplace_back(std::string(mode_name(kind)), data);
        calls.push_back("modal:" + std::string(mode_name(kind)));
    }
    void sync_ui() override { calls.push_back("sync_ui"); }
    bool lobby_open() override { return lobby; }
    void fever_changed() override { calls.push_back("fever_changed"); }
    void kelo_changed() override {}
    void open_home() override { calls.push_back("open_home"); }
    void open_map() override { calls.push_back("open_map"); }
    void buzz(const BuzzPattern& pattern) override { buzzes.push_back(pattern); }
    bool announce(std::string_view text, int tier, bool force) override {
        const bool ok = gate.admit(engine::now_ms(), force);
        (ok ? shown : dropped).push_back(std::string(text));
        calls.push_back("announce:" + std::string(text) + ":" + std::to_string(tier) +
                        (force ? ":forced" : ""));
        return ok;
    }
    void toast(std::string_view text) override {
        toasts.emplace_back(text);
        calls.push_back("toast:" + std::string(text));
    }

    int count(std::string_view call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

// Puts the controller in mode m the way the game gets there: by the first event of the
// transition table that leads to m from anywhere.
inline void enter(VantuPlay& play, Mode m) {
    for (const Navigation::Row& row : Navigation::table()) {
        if (row.to == m && row.from == Navigation::ANY && row.memory == Navigation::Memory::none) {
            play.nav().go(row.event);
            return;
        }
    }
    FAIL() << "no event leads to " << m;
}

// Every cue, as "name" or "name(a)" or "name(a,b)".
class RecordingSounds : public PlaySounds {
public:
    std::vector<std::string> cues;
    void play(std::string_view cue, std::optional<int> a, std::optional<int> b) override {
        std::string text(cue);
        if (a) {
            text += '(';
            text += std::to_string(*a);
            if (b) {
                text += ',';
                text += std::to_string(*b);
            }
            text += ')';
        }
        cues.push_back(text);
    }
    int count(std::string_view name) const {
        int n = 0;
        for (const std::string& c : cues) n += c == name || c.rfind(std::string(name) + "(", 0) == 0;
        return n;
    }
};

// A solo board from the text form, with some cells turned into stones or ice.
inline SoloBoard solo_board(std::string_view text, std::vector<std::pair<int, int>> stones = {},
                            std::vector<std::pair<int, int>> ice = {}) {
    SoloBoard board;
    for (const GridCell& cell : VantuBoard::unpack(text)) {
        BubbleRecord b{cell.r, cell.c, cell.color, BubbleKind::plain};
        for (const auto& [r, c] : stones) {
            if (r == b.r && c == b.c) b.kind = BubbleKind::stone;
        }
        for (const auto& [r, c] : ice) {
            if (r == b.r && c == b.c) b.kind = BubbleKind::ice;
        }
        board.push_back(b);
    }
    return board;
}

class PlayTest : public ::testing::Test {
protected:
    static constexpr double FRAME_MS = 16;

    SimulatedEngine sim{12345};
    RecordingShell shell;
    RecordingSounds sounds;
    VantuPlay play;

    PlayTest() {
        play.app = &shell;
        play.audio = &sounds;
    }

    // Starts `level` with exactly this board and move budget, and the two shot colours given.
    void start_board(SoloBoard board, int moves, int level = 1, int current = 0, int next = 0,
                     bool reset = true) {
        play.level = level;
        SoloLevel built;
        built.board = std::move(board);
        built.moves = moves;
        play.start_level(std::move(built), reset);
        play.current = current;
        play.next_colour = next;
    }

    void frame(double ms = FRAME_MS) {
        sim.frame(ms, [this](double dt) { play.frame(dt); });
    }
    // Frames until ms of game time have passed.
    void wait(double ms) {
        const double end = sim.now() + ms;
        while (sim.now() + 1e-9 < end) frame(std::min(FRAME_MS, end - sim.now()));
    }
    // Frames until the shot in flight has landed (or 3 s, which a test then notices).
    void fly() {
        for (int i = 0; i < 200 && play.projectile; ++i) frame();
    }
    // The aim from the muzzle straight at a point.
    static double aim_to(FieldPoint p) {
        return std::atan2(p.y - VantuPlay::ORIGIN.y, p.x - VantuPlay::ORIGIN.x);
    }
    // The aim at the centre of a cell of the (unshifted) board.
    double aim_to_cell(int r, int c) const {
        return aim_to({VantuGeometry::px(r, c), VantuGeometry::py(r) + play.shift_y});
    }
    // Waits out the reload, loads the colour, aims at the cell and fires; true if it fired.
    bool fire_at(int r, int c, int colour) {
        wait(400);
        play.current = colour;
        play.angle = aim_to_cell(r, c);
        play.fire();
        return play.projectile.has_value();
    }
    // fire_at, then flies the shot to its landing.
    void shoot(int r, int c, int colour) {
        ASSERT_TRUE(fire_at(r, c, colour)) << "the shot was refused";
        fly();
        ASSERT_FALSE(play.projectile) << "the shot never landed";
    }
    // Cells of the board as (r, c, colour) triples, for compact comparisons.
    std::string packed() const {
        GridBoard cells;
        for (const BubbleRecord& b : play.board) cells.push_back({b.r, b.c, b.color});
        return VantuBoard::pack(cells);
    }
};
