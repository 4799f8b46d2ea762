// Sound-cue synthesis: how long the clips take to render, all together from a cold cache and
// one recipe at a time, what the warm-up costs from creation to a full cache, and what a cue
// costs the frame thread once its clip is cached.
//
//   build/release/bench/bench_audio
//   build/release/bench/bench_audio --benchmark_filter=RenderCue
#include <benchmark/benchmark.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/proto_audio.h"

namespace {

// Every distinct clip the warm-up makes: the set of tone lists the game can ask for.
std::vector<ToneList> every_clip() {
    std::set<ToneList> keys;
    for (const ProtoAudio::Job& job : ProtoAudio::warm_up_jobs()) keys.insert(ProtoAudio::tones(job.cue, job.a, job.b));
    return {keys.begin(), keys.end()};
}

// One thread rendering every clip in turn, as the warm-up does, without the cache.
void BM_RenderEveryClipCold(benchmark::State& state) {
    const std::vector<ToneList> clips = every_clip();
    size_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (const ToneList& tones : clips) {
            const auto clip = ProtoAudio::render(tones);
            samples += clip.size();
            benchmark::DoNotOptimize(clip.data());
        }
    }
    state.counters["clips"] = static_cast<double>(clips.size());
    state.counters["audio_s"] = static_cast<double>(samples) / ProtoAudio::RATE;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(clips.size()));
}
BENCHMARK(BM_RenderEveryClipCold)->Unit(benchmark::kMillisecond);

// Creation to a full cache: starting the workers, the warm-up job, joining on destruction.
void BM_WarmUpToFullCache(benchmark::State& state) {
    for (auto _ : state) {
        engine::AudioMixer mixer;
        ProtoAudio audio(mixer);
        audio.wait_idle();
        benchmark::DoNotOptimize(audio.renders());
    }
}
BENCHMARK(BM_WarmUpToFullCache)->Unit(benchmark::kMillisecond);

// The cues timed one by one (each recipe with its default arguments, and the largest pop and drop).
struct CueCase {
    const char* name;
    const char* cue;
    std::optional<int> a, b;
};
const CueCase CUES[] = {
    {"shoot", "shoot", {}, {}},     {"bounce", "bounce", {}, {}},   {"pop_1_3", "pop", {}, {}},
    {"pop_6_6", "pop", 6, 6},       {"drop_3", "drop", {}, {}},     {"drop_8", "drop", 8, {}},
    {"miss", "miss", {}, {}},       {"announce", "announce", {}, {}}, {"fever", "fever", {}, {}},
    {"boom", "boom", {}, {}},       {"zap", "zap", {}, {}},         {"firework", "firework", {}, {}},
    {"star", "star", {}, {}},       {"win", "win", {}, {}},         {"lose", "lose", {}, {}},
    {"coin", "coin", {}, {}},       {"swap", "swap", {}, {}},       {"warning", "warning", {}, {}},
    {"ceiling", "ceiling", {}, {}},
};

void BM_RenderCue(benchmark::State& state, const CueCase& c) {
    const ToneList tones = ProtoAudio::tones(c.cue, c.a, c.b);
    size_t samples = 0;
    for (auto _ : state) {
        const auto clip = ProtoAudio::render(tones);
        samples = clip.size();
        benchmark::DoNotOptimize(clip.data());
    }
    state.counters["tones"] = static_cast<double>(tones.size());
    state.counters["ms_audio"] = 1000.0 * static_cast<double>(samples) / ProtoAudio::RATE;
}

// The frame thread's cost of a cue whose clip is ready: tones, lookup under the lock, a voice.
void BM_PlayCachedCue(benchmark::State& state) {
    engine::AudioMixer mixer;
    ProtoAudio audio(mixer);
    audio.wait_idle();
    for (auto _ : state) audio.play("pop", 3, 5);
}
BENCHMARK(BM_PlayCachedCue);

const bool REGISTERED = [] {
    for (const CueCase& c : CUES) {
        benchmark::RegisterBenchmark((std::string("BM_RenderCue/") + c.name).c_str(), BM_RenderCue, c)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
