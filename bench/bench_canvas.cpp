// Cost of one game-like frame on the canvas: 180 bubbles (textured quads from one sprite sheet),
// 200 additive particles, 30 text labels with outlines and 10 rounded boxes with borders.
//   build/release/bench/bench_canvas [--benchmark_format=json]
// Runs headless (SDL offscreen, Mesa llvmpipe). Three measures of the same frame:
//   BM_frame_build ...... tessellation and batching only, on the null device (pure CPU)
//   BM_frame_submit ..... build + upload + GL calls, the CPU time the frame loop pays
//   BM_frame_rendered ... build + submit + waiting for the software renderer to finish
// Counters: draw_calls and vertices per frame. Targets: under 2 ms CPU, under 40 draw calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/canvas_device.h"
#include "engine/platform.h"
#include "engine/text.h"

using namespace engine;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

struct Scene {
    Picture sprites;
    FontRef font;
    std::vector<std::string> labels;

    void make(Canvas& c) {
        // Four bubble colours and, in the fifth cell, a soft dot for particles.
        Image sheet(320, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const float d = std::sqrt((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f)) / 31.5f;
                sheet.set(256 + x, y, {1, 1, 1, std::clamp(1 - d, 0.0f, 1.0f)});
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const float dx = x - 31.5f, dy = y - 31.5f;
                    const float cover = std::clamp(30.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                    sheet.set(i * 64 + x, y, {i == 0 ? 1.0f : 0.3f, i == 1 ? 1.0f : 0.4f, i >= 2 ? 1.0f : 0.2f, cover});
                }
            }
        }
        sprites = c.make_picture(sheet);
        font = load_font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        for (int i = 0; i < 30; ++i) labels.push_back(std::string("+").append(std::to_string(100 * (i + 1))).append(" pts"));
    }

    static std::vector<Vec2> rounded(const Rect& r, float rad) {
        std::vector<Vec2> pts;
        const Vec2 cs[4] = {{r.right() - rad, r.y + rad}, {r.right() - rad, r.bottom() - rad},
                            {r.x + rad, r.bottom() - rad}, {r.x + rad, r.y + rad}};
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i <= 6; ++i) {
                const float a = -PI / 2 + k * PI / 2 + PI / 2 * i / 6;
                pts.push_back(cs[k] + Vec2{std::cos(a), std::sin(a)} * rad);
            }
        }
        return pts;
    }

    void draw(Canvas& c, int frame) const {
        // Board: 180 bubbles in the 400 x 711 field.
        for (int i = 0; i < 180; ++i) {
            const int row = i / 10, col = i % 10;
            const float x = 19 + col * 38 + (row % 2 ? 19 : 0), y = 43 + row * 32.9f;
            c.draw_picture_region(sprites, {static_cast<float>((i * 7 % 4) * 64), 0, 64, 64}, {x - 19, y - 19, 38, 38});
        }
        // Panels: 10 rounded boxes with a border.
        for (int i = 0; i < 10; ++i) {
            const Rect r{20.0f + (i % 2) * 190, 480.0f + (i / 2) * 44, 170, 38};
            const auto outer = rounded(r, 12);
            const auto inner = rounded({r.x + 3, r.y + 3, r.w - 6, r.h - 6}, 9);
            c.fill_polygon(outer, Color{1, 0.78f, 0.24f, 1});
            c.fill_polygon(inner, Color{0.04f, 0.11f, 0.3f, 0.9f});
        }
        // 30 labels with an outline and a shadow.
        TextStyle st;
        st.size = 16;
        st.outline = 2;
        st.shadows = {{{0, 2}, Color{0, 0, 0, 0.4f}}};
        for (int i = 0; i < 30; ++i) {
            draw_text(c, *font, labels[i], {10.0f + (i % 3) * 130, 30.0f + (i / 3) * 60}, st);
        }
        // 200 particles on top, additive: soft-dot sprites, as an effects system draws them.
        c.save();
        c.set_blend(Blend::ADDITIVE);
        for (int i = 0; i < 200; ++i) {
            const float a = i * 0.61f + frame * 0.05f, d = 40 + (i % 50) * 3.0f;
            const Vec2 p{200 + d * std::cos(a), 350 + d * std::sin(a)};
            c.draw_picture_region(sprites, {256, 0, 64, 64}, {p.x - 4, p.y - 4, 8, 8}, Color{0.6f, 0.4f, 0.1f, 1});
        }
        c.restore();
    }
};

Canvas* g_canvas = nullptr;
Scene* g_scene = nullptr;

void report(benchmark::State& state, const Canvas& c) {
    state.counters["draw_calls"] = c.stats().draw_calls;
    state.counters["vertices"] = c.stats().vertices;
}

void BM_frame_build(benchmark::State& state) {
    auto device = make_null_device();
    Canvas c(*device);
    Scene scene;
    scene.make(c);
    int f = 0;
    for (auto _ : state) {
        c.begin_frame(400, 711, 1);
        scene.draw(c, f++);
        c.end_frame();
    }
    report(state, c);
    scene.sprites = {};
}

void BM_frame_submit(benchmark::State& state) {
    Canvas& c = *g_canvas;
    int f = 0;
    for (auto _ : state) {
        c.begin_frame(400, 711, 1);
        g_scene->draw(c, f++);
        c.end_frame();
        // Keep the software renderer from queueing frames without bound; not timed.
        state.PauseTiming();
        c.device().finish();
        state.ResumeTiming();
    }
    report(state, c);
}

void BM_frame_rendered(benchmark::State& state) {
    Canvas& c = *g_canvas;
    int f = 0;
    for (auto _ : state) {
        c.begin_frame(400, 711, 1);
        g_scene->draw(c, f++);
        c.end_frame();
        c.device().finish();
    }
    report(state, c);
}

// The GL benchmarks need the context, which lives inside run_app: they run from its first frame.
struct BenchApp final : App {
    Scene scene;
    void start(Platform& p) override { scene.make(p.canvas()); }
    void frame(Platform& p, Canvas& c, double) override {
        g_canvas = &c;
        g_scene = &scene;
        benchmark::RunSpecifiedBenchmarks();
        p.quit();
    }
    void stop(Platform&) override { scene.sprites = {}; }
};

}  // namespace

BENCHMARK(BM_frame_build)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_submit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_rendered)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchApp app;
    AppOptions o;
    o.width = 400;
    o.height = 711;
    o.headless = true;
    o.audio = false;
    const int rc = run_app(app, o);
    benchmark::Shutdown();
    return rc;
}
