// Cost of warming the bubble sprite cache: the 14 colour sprites, the stone, the four special
// bodies and the ice overlay, each baked texel by texel (96 x 96, 9-sample symbols).
//   build/release/bench/bench_art [--benchmark_format=json]
//   taskset -c 0 build/release/bench/bench_art      (one core, as the target is stated)
//   BM_warm ........ CandyBubbles::warm on an empty cache, uploads to the null device (CPU only)
//   BM_bake_color .. one colour sprite, the bake alone
//   BM_bake_stone, BM_bake_special, BM_bake_ice .. the other bakes alone
// Target: BM_warm under 150 ms on one core, so the game's start does not stall visibly.
#include <benchmark/benchmark.h>

#include <memory>

#include "art/candy_bubbles.h"
#include "engine/canvas_device.h"

namespace {

void BM_warm(benchmark::State& state) {
    const std::unique_ptr<engine::RenderDevice> device = engine::make_null_device();
    engine::Canvas canvas(*device);
    for (auto _ : state) {
        CandyBubbles::warm(canvas);
        state.PauseTiming();
        CandyBubbles::release_textures();  // the next round bakes from scratch again
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_warm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_bake_color(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CandyBubbles::bake_color(n % 7, n % 2 == 0));
        ++n;
    }
}
BENCHMARK(BM_bake_color)->Unit(benchmark::kMillisecond);

void BM_bake_stone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CandyBubbles::bake_stone());
}
BENCHMARK(BM_bake_stone)->Unit(benchmark::kMillisecond);

void BM_bake_special(benchmark::State& state) {
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CandyBubbles::bake_special(CandyBubbles::SPECIALS[k++ % 4]));
}
BENCHMARK(BM_bake_special)->Unit(benchmark::kMillisecond);

void BM_bake_ice(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CandyBubbles::bake_ice());
}
BENCHMARK(BM_bake_ice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
