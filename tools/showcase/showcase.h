#pragma once
// tools/showcase: one scene that exercises every canvas feature, text, pictures, audio and input.
//
// ShowcaseApp is an ordinary App (engine/platform.h). Headless runs (the showcase test, and
// `vantu_showcase --headless --out shot.png`) draw a fixed number of frames at a fixed step and
// write the last one as a PNG. In a window it keeps running and follows the pointer; a click
// plays the tone again. Everything it draws is made in code: the bubble sprites, the gradient
// and the checker picture.
//
// Known places, for tests (logical units, 400 x 711 scene):
//   SWATCH_* .... plain colour squares drawn last, unfiltered: red, gold, white
//   MULTIPLY_AT . a white square with (0.5, 0.5, 1) multiplied over it
//   ADD_AT ...... a mid-grey square with (0.3, 0.3, 0.3) added
//   DIALOG ...... the blurred, navy-tinted backdrop panel
//   EDGE_CIRCLE . a navy disc whose antialiased rim the test inspects
#include <string>

#include "engine/audio.h"
#include "engine/platform.h"
#include "engine/text.h"

namespace showcase {

constexpr float W = 400, H = 711;
constexpr engine::Rect SWATCH_RED{12, 640, 20, 20}, SWATCH_GOLD{40, 640, 20, 20}, SWATCH_WHITE{68, 640, 20, 20};
constexpr engine::Rect MULTIPLY_AT{96, 640, 20, 20}, ADD_AT{124, 640, 20, 20};
constexpr engine::Rect DIALOG{40, 290, 320, 120};
constexpr engine::Vec2 EDGE_CIRCLE{170, 650};
constexpr float EDGE_RADIUS = 10.3f;

struct Options {
    bool headless = false;
    int frames = 3;           // headless: frames to draw before quitting
    std::string out;          // headless: PNG of the last frame
    std::string font_dir = "/usr/share/fonts/truetype/dejavu/";
};

class ShowcaseApp final : public engine::App {
public:
    explicit ShowcaseApp(Options options) : _opt(std::move(options)) {}

    void start(engine::Platform& p) override;
    void frame(engine::Platform& p, engine::Canvas& c, double dt) override;
    void input(engine::Platform& p, const engine::InputEvent& e) override;
    void stop(engine::Platform& p) override;

    engine::Vec2 pointer() const { return _pointer; }
    bool tone_started() const { return _tone_voice != 0; }
    bool saved() const { return _saved; }
    engine::FrameStats last_stats() const { return _stats; }
    // Checked by the test: consecutive draw calls on one target always differ in state.
    bool no_redundant_calls() const { return _no_redundant; }

private:
    void _make_resources(engine::Canvas& c);
    void _draw_scene(engine::Canvas& c);
    void _draw_board_layer(engine::Canvas& c);

    Options _opt;
    engine::FontRef _font, _bold;
    engine::Picture _sky, _bubbles, _checker;
    engine::Layer _board;
    bool _board_drawn = false;
    engine::Clip _tone;
    engine::VoiceId _tone_voice = 0;
    engine::Vec2 _pointer{300, 330};
    double _time = 0;
    bool _saved = false, _no_redundant = true;
    engine::FrameStats _stats;
};

}  // namespace showcase
