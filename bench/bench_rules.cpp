// Speed of the rules on the boards that matter: a full board of 180 cells for the board
// operations, and the deepest realistic boards for the race shot and the solo powers.
//   build/release/bench/bench_rules [--benchmark_format=json]
#include <benchmark/benchmark.h>

#include "rules/board_fixtures.h"  // tests/rules: boards shared with the tests
#include "rules/board.h"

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

}  // namespace

BENCHMARK_MAIN();
