#pragma once
// ui/hud: the strip at the top of the frame.
//
// In solo play a plaque hangs from the top edge with the moves left and the bubbles left, and a
// pause button sits at the top right; the playfield runs underneath. In a race it is a
// full-width blue bar with both players' bubbles left, the race clock and the wins, with a
// close button in place of pause. The HUD only shows the values the shell sets; its one output
// is the press on the pause (or close) button, found by hit tests.
//
// Use: set the fields, call draw() every frame in frame units (the HUD's own rectangle starts at
// the frame's top-left). Everything is drawn with the kit (its fonts, boxes and pause icon).
// What a drawing tessellated is kept (Canvas::begin_recording) with the list of values it
// showed; while they, the width and the place on the canvas stay the same, a frame replays it
// instead of building the boxes and the texts again. Below the inset the solo contents reach solo_bottom(): the shell
// keeps the top row of bubbles under that line. Nothing fails: missing fonts fall back as the
// kit's do.

#include <cstdint>
#include <string>

#include "engine/canvas.h"
#include "engine/text.h"
#include "art/kit.h"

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

    // Draws the HUD across `width` frame units.
    void draw(engine::Canvas& c, float width);
    // Read back (tests): how many drawings were built rather than replayed.
    uint64_t builds() const { return _builds; }
    // The pause (or, racing, close) button.
    engine::Rect pause_rect(float width) const;
    // The solo plaque, as far as it shows in the frame (its top 16 units hang above the edge
    // without an inset).
    engine::Rect plaque_rect(float width) const;
    // The lowest frame y that the solo HUD covers (the plaque's bottom edge).
    float solo_bottom() const;
    // The race bar's row (below the inset): the two stat columns as wide as their texts, and
    // the clock centred between them at the largest size up to 30 that leaves a gap on each
    // side ("Get ready" on a 320-wide frame).
    struct RaceRow {
        engine::Rect own, rival, clock;
        float clock_size = 30;
    };
    RaceRow race_row(float width) const;
    // Whether a press at p (frame units) belongs to the HUD rather than the playfield.
    bool hit(engine::Vec2 p, float width) const;

    // The number format of the game: digits grouped in threes by commas.
    static std::string fmt(int64_t n);
    // "1 bubble", "12 bubbles", "1,200 bubbles".
    static std::string bubbles_text(int64_t n);

private:
    std::string _shown_key(const engine::Canvas& c, float width) const;
    void _draw(engine::Canvas& c, float width);
    void _solo(engine::Canvas& c, float width);
    void _race(engine::Canvas& c, float width);
    float _solo_shift() const { return inset + (inset > 0 ? 16 : 0); }

    engine::Recording _kept;  // the last drawing, tessellated
    std::string _kept_key;    // the values, width and placement it was drawn with
    uint64_t _builds = 0;
};

// A rounded box with a border and a drop shadow below it (shared by the shell's panels).
void hud_box(engine::Canvas& c, const engine::Rect& r, float radius, engine::Color fill,
             engine::Color border, float border_w, engine::Color shadow, float shadow_dy);
// Centred text on a baseline through `at`; nothing without a font.
void hud_text(engine::Canvas& c, const engine::FontRef& font, std::string_view text, engine::Vec2 at,
              const engine::TextStyle& style);
// A five-pointed star of outer radius r.
void hud_star(engine::Canvas& c, engine::Vec2 at, float r, engine::Color fill, engine::Color rim);
