#pragma once
// ui/hud: the strip at the top of the frame.
//
// In solo play a plaque hangs from the top edge with the moves left and the bubbles left, a
// pause button sits at the top right, and a small card at the bottom right shows the level, the
// score and the stars the score has reached so far (with the score the next star needs). In a
// race it is a full-width blue bar with both players' bubbles left, the race clock and the wins.
// The HUD only shows the values the shell sets; its outputs are the pause press and, in solo
// play, the press on the race button at the top left (hit tests).
//
// Use: set the fields, call draw() every frame in frame units (the HUD's own rectangle starts at
// the frame's top-left). It holds no resources of its own besides the font handles it is given.
// Nothing fails: missing fonts leave the texts out.

#include <cstdint>
#include <string>

#include "engine/canvas.h"
#include "engine/text.h"

class HudView {
public:
    static constexpr float HEIGHT = 99;  // without the top inset
    static constexpr float PAD = 14;     // side margin

    // ---- Shown values (set by the shell) ----------------------------------------------------
    int bubbles_left = 0;
    int moves_left = 0;
    bool racing = false;
    float inset = 0;
    bool dimmed = false;          // a dialog is open
    std::string rival_name = "Rival";
    std::string rival_left = "\u2013";
    std::string race_clock = "Get ready";
    int my_wins = 0, rival_wins = 0;
    bool wins_shown = false;
    int level = 1;
    int64_t score = 0;            // points this level
    int stars = 1;                // stars the score has reached (1..3)
    int64_t next_star = 0;        // points this level needs for the next star; 0 at three stars
    bool race_button = true;      // solo play shows the race button at the top left

    engine::FontRef title_font;   // big numbers
    engine::FontRef bold_font;    // small labels

    // Draws the HUD across `width` frame units, in a frame `frame_h` high.
    void draw(engine::Canvas& c, float width, float frame_h);
    // The pause (or, racing, close) button.
    engine::Rect pause_rect(float width) const;
    // The race button of solo play (top left), which opens the race lobby.
    engine::Rect race_rect() const;
    // Whether a press at p (frame units) is on the race button (grown by 6 units), in solo play.
    bool race_hit(engine::Vec2 p) const;
    // Whether a press at p (frame units) belongs to the HUD rather than the playfield.
    bool hit(engine::Vec2 p, float width) const;

    // The number format of the game: digits grouped in threes by commas.
    static std::string fmt(int64_t n);

private:
    void _solo(engine::Canvas& c, float width, float frame_h);
    void _race(engine::Canvas& c, float width);
};

// A rounded box with a border and a drop shadow below it (shared by the shell's panels).
void hud_box(engine::Canvas& c, const engine::Rect& r, float radius, engine::Color fill,
             engine::Color border, float border_w, engine::Color shadow, float shadow_dy);
// Centred text on a baseline through `at`; nothing without a font.
void hud_text(engine::Canvas& c, const engine::FontRef& font, std::string_view text, engine::Vec2 at,
              const engine::TextStyle& style);
// A five-pointed star of outer radius r.
void hud_star(engine::Canvas& c, engine::Vec2 at, float r, engine::Color fill, engine::Color rim);
