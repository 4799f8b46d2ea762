// Shared by the fuzz targets that drive the race server's API: a room store on a fixed seed
// (so a crash replays exactly), and a leaderboard store that answers every call at once and
// keeps nothing, since these targets look for faults in reading requests, not in SQLite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/api.h"
#include "server/board_store.h"
#include "server/entropy.h"
#include "server/rooms.h"

class FixedEntropy final : public EntropySource {
public:
    void fill(uint8_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            _state = _state * 6364136223846793005ull + 1442695040888963407ull;
            out[i] = static_cast<uint8_t>(_state >> 56);
        }
    }

private:
    uint64_t _state = 0x5eed;
};

class AnsweringStore final : public BoardStore {
public:
    void add_win(std::string, int64_t) override {}
    void report_solo(std::string, int64_t, int, int64_t, WriteDone done) override { done(true); }
    void count_install(std::string, std::string, WriteDone done) override { done(true); }
    void top(BoardKind, std::string name, TopDone done) override {
        BoardTop top;
        top.entries.push_back({1, "Ada", 3, 0});
        if (!name.empty()) top.you = BoardRow{2, name, 1, 0};
        done(top);
    }
    StoreHealth health() const override { return {}; }
    void close() override {}
};

// One server's worth of API with fast timings; `reply` keeps the last answer.
struct ApiHarness {
    FixedEntropy entropy;
    AnsweringStore board;
    RoomStore rooms{RoomTimings{}, BotStrength::medium, entropy};
    RaceApi api{rooms, board};
    ApiReply reply;

    const ApiReply& handle(std::string_view action, std::string_view body, int64_t now = 1000) {
        reply = {};
        api.handle(action, body, "127.0.0.1", now, 1767225600000, [this](ApiReply r) { reply = std::move(r); });
        return reply;
    }
};
