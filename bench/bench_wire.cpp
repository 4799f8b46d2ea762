// The wire's writers and readers on a room in mid-race (two boards of some 60 bubbles, a shot's
// effects): the server's hand-written poll reply, warm (the seats' game JSON cached, as between
// two shots) and cold (the game written afresh, as after one), against the typed RoomSnapshot
// written through its table, and the game's typed read of the same reply. The hand-written
// reply is what every poll costs; the typed writer is what it would cost without it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "server/rooms.h"
#include "server/test_support.h"
#include "server/wire.h"
#include "wire/messages.h"

namespace {

struct MidRace {
    SeededEntropy entropy{11};
    RoomStore store{timings(), BotStrength::medium, entropy};
    std::string code, token;
    int64_t now = 1000;
    RoomReply shot;

    static RoomTimings timings() {
        RoomTimings t;
        t.countdown_ms = 3000;
        t.idle_ms = 600000;
        return t;
    }

    MidRace() {
        const RoomReply made = store.create("Ana", false, now);
        code = made.room->code;
        token = made.room->seats[0].token;
        const std::string other = store.join("Ben", code, now).room->seats[1].token;
        store.tick(now += 3000);
        for (int i = 0; i < 6; ++i) {
            const double angle = AIM_LOW + (AIM_HIGH - AIM_LOW) * (0.2 + 0.1 * i);
            store.shot(code, i % 2 == 0 ? token : other, angle, 1, now += 450);
        }
        shot = store.shot(code, token, -1.4, 1, now += 450);
    }
    RoomReply poll() { return store.poll(code, token, std::nullopt, now); }
};

void BM_PollReplyFastWarm(benchmark::State& state) {
    MidRace race;
    const RoomReply r = race.poll();
    for (auto _ : state) benchmark::DoNotOptimize(room_json(r, race.now, race.store.timings()));
}
BENCHMARK(BM_PollReplyFastWarm);

void BM_PollReplyFastCold(benchmark::State& state) {
    MidRace race;
    const RoomReply r = race.poll();
    Room& room = *race.store.find(race.code);
    for (auto _ : state) {
        ++room.seats[0].revision;  // as after a shot: the game JSON is written again
        ++room.seats[1].revision;
        benchmark::DoNotOptimize(room_json(r, race.now, race.store.timings()));
    }
}
BENCHMARK(BM_PollReplyFastCold);

void BM_PollReplyTyped(benchmark::State& state) {
    MidRace race;
    const RoomReply r = race.poll();
    for (auto _ : state) benchmark::DoNotOptimize(wire_write(room_snapshot(r, race.now, race.store.timings())));
}
BENCHMARK(BM_PollReplyTyped);

void BM_ShotReplyTyped(benchmark::State& state) {
    MidRace race;
    for (auto _ : state) benchmark::DoNotOptimize(wire_write(room_snapshot(race.shot, race.now, race.store.timings())));
}
BENCHMARK(BM_ShotReplyTyped);

void BM_RoomStateRead(benchmark::State& state) {
    MidRace race;
    const nlohmann::json reply = nlohmann::json::parse(room_json(race.poll(), race.now, race.store.timings()));
    for (auto _ : state) benchmark::DoNotOptimize(wire_read<RoomSnapshot>(reply));
}
BENCHMARK(BM_RoomStateRead);

void BM_PollRequestRead(benchmark::State& state) {
    const nlohmann::json body = nlohmann::json::parse(R"({"code":"ABCDEF","token":"0123456789abcdef0123456789abcdef","aim":-1.2})");
    for (auto _ : state) benchmark::DoNotOptimize(wire_read<PollRequest>(body));
}
BENCHMARK(BM_PollRequestRead);

}  // namespace

BENCHMARK_MAIN();
