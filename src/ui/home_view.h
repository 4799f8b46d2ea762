#pragma once
// ui/home_view: the title screen: logo, Play (with the current level), Race online, the coin
// balance, a lives pill, settings, leaderboards, the daily chest and the chosen companion.
//
// Use: the shell fills the fields, calls draw() every frame while the screen is shown (the rect
// is the frame, in the units the shell hands pointer positions in) and routes pointer events to
// pointer(). The view only fires its callbacks; what they open is the shell's business. Presses
// act on release over the button the press began on (UiKit::Buttons); the button list is rebuilt
// by every draw, so a press before the first draw hits nothing.
//
// Also home to the drawing helpers the level map shares: cover/contain fitting, the pill, the
// square glyph button, the big green and blue buttons, the coin number format and a companion
// painter hook.
//
// Pictures (art/painted/bg-day.jpg and logo.png under the data root) are loaded on the first
// draw; a missing file simply leaves that picture out.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/canvas.h"
#include "engine/input.h"
#include "art/kit.h"

// Draws a companion figure fitted into box. mirrored: facing the other way. tint: when set, the
// figure is drawn as a flat silhouette in that colour (its shadow copy).
using CompanionPainter = std::function<void(engine::Canvas& c, std::string_view id, engine::Rect box,
                                            bool mirrored, const engine::Color* tint)>;

// Drawing helpers shared by the home screen and the level map.
namespace screen {

// The part of the picture (src, in pixels) that fills rect while keeping its aspect; returns
// (dst, src). Centred horizontally; vertically at the top when top is set, else centred.
std::pair<engine::Rect, engine::Rect> cover(engine::Vec2 picture, engine::Rect rect, bool top = false);
// The largest rectangle of the picture's aspect inside rect, centred.
engine::Rect contain(engine::Vec2 picture, engine::Rect rect);
// Navy rounded box with a gold rim and a dark drop shadow (coin and lives pills).
void pill(engine::Canvas& c, engine::Rect r);
// Blue rounded square with a gold rim and a white kit glyph at its centre.
void square_button(engine::Canvas& c, engine::Rect r, std::string_view glyph);
// The big green (Play) or blue (Race online) button; pressed draws it 1 unit lower.
void big_button(engine::Canvas& c, engine::Rect r, std::string_view label, bool green, float font_size,
                float radius, bool pressed = false);
// |n| with commas between groups of three digits, no sign: 1200000 -> "1,200,000".
std::string fmt(long long n);

}  // namespace screen

class HomeView {
public:
    // ---- Fields (set by the shell) -----------------------------------------------------------
    long long coins = 0;
    int level = 1;
    bool chest_ready = true;
    std::string companion = "peach";
    CompanionPainter paint_companion;  // none: no companion is drawn

    // ---- Events ------------------------------------------------------------------------------
    std::function<void()> play_pressed, race_pressed, settings_pressed, leaderboard_pressed, chest_pressed;

    // Data root the pictures are read from (ends in '/'); defaults to the kit's.
    explicit HomeView(std::string data_root = UiKit::data_root());

    // Draws the whole screen into rect; t_ms is the game clock (the chest's wobble).
    void draw(engine::Canvas& c, engine::Rect rect, double t_ms);
    // Primary presses and releases are consumed (true); anything else is left alone.
    bool pointer(const engine::PointerEvent& e);
    // Fires the event of a button id ("play", "race", "settings", "leaderboard", "chest").
    void activate(std::string_view id);
    // Forgets a press in progress (the screen is hidden mid-press).
    void cancel() { _buttons.cancel(); }

    // ---- Layout, for the shell's scripts and the tests ---------------------------------------
    // The rectangle of a button as last drawn (view units from rect's corner); empty if absent.
    engine::Rect button_rect(std::string_view id) const;
    const std::string& pressed() const { return _buttons.pressed(); }
    // The chest's wobble in degrees at game time t_ms (0 unless ready).
    static float wobble(double t_ms, bool ready);
    // "LEVEL 07": the Play button's second line.
    static std::string level_label(int level);
    // The coin pill's width for a balance.
    static float coin_pill_width(long long coins);
    // The race button's width on a frame of width w.
    static float race_width(float w);

private:
    void _load(engine::Canvas& c);
    void _add(std::string_view id, engine::Rect r);

    std::string _root;
    bool _loaded = false;
    engine::Picture _bg, _logo;
    engine::Rect _rect;  // the frame as last drawn
    UiKit::Buttons _buttons;
    std::vector<std::pair<std::string, engine::Rect>> _rects;  // last frame's, view units
};
