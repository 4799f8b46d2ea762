// Speed of the rules on the boards that matter: a full board of 180 cells for the board
// operations, and the deepest realistic boards for the race shot and the solo powers.
//   build/release/bench/bench_rules [--benchmark_format=json]
#include <benchmark/benchmark.h>

#include "rules/board_fixtures.h"  // tests/rules: boards shared with the tests
#include "rules/board.h"
#include "rules/race.h"
#include "rules/solo_rules.h"

using G = VantuGeometry;

namespace {

// A full board with one hole at (12, 4) whose shot pops a group of three; the support search
// then walks all 177 standing cells.
GridBoard full_board_with_hole() {
    GridBoard board = full_board();
    std::erase_if(board, [](const GridCell& c) { return c.r == 12 && c.c == 4; });
    for (GridCell& c : board) {
        if ((c.r == 12 && (c.c == 3 || c.c == 5))) c.color = 6;
    }
    return board;
}

void BM_slot_at_full(benchmark::State& state) {
    const GridBoard board = full_board_with_hole();
    for (auto _ : state) benchmark::DoNotOptimize(VantuBoard::slot_at(board, 180, 420, 6));
}
BENCHMARK(BM_slot_at_full);

void BM_settle_at_full_no_room(benchmark::State& state) {
    const GridBoard board = full_board();
    for (auto _ : state) benchmark::DoNotOptimize(VantuBoard::settle_at(board, 180, 420, 2));
}
BENCHMARK(BM_settle_at_full_no_room);

void BM_settle_at_full_pop(benchmark::State& state) {
    const GridBoard board = full_board_with_hole();
    const FieldPoint hole = G::point(12, 4);
    for (auto _ : state) benchmark::DoNotOptimize(VantuBoard::settle(board, hole, 6));
}
BENCHMARK(BM_settle_at_full_pop);

void BM_create_level(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    VantuRng rng(1);
    for (auto _ : state) benchmark::DoNotOptimize(VantuBoard::create_level(20, rng, rows, 6));
}
BENCHMARK(BM_create_level)->Arg(7)->Arg(8);

void BM_largest_group_full(benchmark::State& state) {
    const GridBoard board = deep_board();
    for (auto _ : state) benchmark::DoNotOptimize(VantuBoard::largest_group(board));
}
BENCHMARK(BM_largest_group_full);

// The race shot on the deepest board a race reaches (13 full rows), over a spread of angles so
// that both short flights and long bank shots are in the mix.
void BM_predict_full(benchmark::State& state) {
    const GridBoard board = deep_board();
    double angle = -0.2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VantuRace::predict(board, 2, 1, angle));
        angle = angle < -2.9 ? -0.2 : angle - 0.137;
    }
}
BENCHMARK(BM_predict_full);

// What the server does per shot: fire, then land the rival's garbage, on a fresh racer each
// round once the board is finished.
void BM_shoot_and_land(benchmark::State& state) {
    RacerState racer = VantuRace::new_player(11, 1);
    int64_t seed = 11;
    double angle = -0.3;
    for (auto _ : state) {
        if (racer.status != RaceStatus::playing) racer = VantuRace::new_player(++seed, 1);
        benchmark::DoNotOptimize(VantuRace::shoot(racer, angle));
        racer.incoming += 3;
        benchmark::DoNotOptimize(VantuRace::land_garbage(racer));
        angle = angle < -2.8 ? -0.3 : angle - 0.29;
    }
}
BENCHMARK(BM_shoot_and_land);

// A boss-sized solo board (8 full rows with stones and ice).
SoloBoard boss_board() {
    VantuRng rng(60);
    return VantuSolo::solo_level(60, rng).board;
}

void BM_solo_settle(benchmark::State& state) {
    const SoloBoard board = boss_board();
    const SoloShot shot{FieldSpot::point(G::px(8, 4), G::py(8)), 2};
    for (auto _ : state) benchmark::DoNotOptimize(VantuSolo::solo_settle(board, shot));
}
BENCHMARK(BM_solo_settle);

void BM_apply_powerup(benchmark::State& state, std::string_view kind) {
    const SoloBoard board = boss_board();
    const FieldSpot at = FieldSpot::point(G::px(7, 5), G::py(7));
    const std::vector<FieldPoint> path{{200, 576}, {120, 400}, {G::px(7, 5), G::py(7)}};
    for (auto _ : state) benchmark::DoNotOptimize(VantuSolo::apply_powerup(kind, board, at, path));
}
BENCHMARK_CAPTURE(BM_apply_powerup, bomb, "bomb");
BENCHMARK_CAPTURE(BM_apply_powerup, rainbow, "rainbow");
BENCHMARK_CAPTURE(BM_apply_powerup, lightning, "lightning");
BENCHMARK_CAPTURE(BM_apply_powerup, fire, "fire");

}  // namespace

BENCHMARK_MAIN();
