#pragma once
// ui/field_ui: the layer drawn over the playfield, above the board: here its race parts.
//
// During a race it shows the rival's miniature board (the "pip") at the right edge, animated by
// the rival replay it owns, with the rival's short name under it and, against a real rival, a
// chip with the smoothed poll round trip. The duel controller feeds it through DuelOverlay; the
// shell advances it every frame and draws it in field units (the playfield's own rectangle,
// origin at its top-left), before the field messages so a toast stays readable over it.
//
// Nothing fails: without a rival the replay is empty and the pip shows an empty board.

#include <string>

#include "engine/canvas.h"
#include "game/play.h"
#include "race/duel.h"
#include "ui/rival_replay.h"

class FieldUi final : public DuelOverlay {
public:
    static constexpr float PIP_W = 56;                         // pip width, field units
    static constexpr float PIP_H = PIP_W * 711.0f / 400.0f;    // the playfield's shape
    static constexpr float PIP_MARGIN = 8;                     // from the right edge

    const VantuPlay* play = nullptr;  // not owned
    RivalReplay replay;
    std::string rival_name = "Rival";
    double ping_ms = -2;  // -2 hides the chip; -1 shows it without a measure

    // ---- DuelOverlay ----------------------------------------------------------------------------
    void set_ping(double ms) override { ping_ms = ms; }
    void set_rival_name(std::string_view name) override { rival_name = std::string(name); }
    void set_rival(const nlohmann::json& opponent) override { replay.update(opponent); }
    void reset_replay() override { replay.reset(); }

    // Advances the replay while racing (dt in seconds, capped at 33 ms).
    void frame(double dt);
    // Draws the race parts over a field of this size; nothing outside a race.
    void draw(engine::Canvas& c, engine::Vec2 field) const;

    // The pip's box in a field of this size.
    static engine::Rect pip_rect(engine::Vec2 field);
    // The ping chip's text: "%d ms", or an en dash without a measure; "" when hidden.
    static std::string ping_text(double ms);
    // The chip's dot colour: green below 100 ms, amber below 200, red above and without a measure.
    static engine::Color ping_color(double ms);

private:
    bool _racing() const { return play != nullptr && play->racing(); }
    void _draw_board(engine::Canvas& c, const engine::Rect& box) const;
};
