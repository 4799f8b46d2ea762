#pragma once
// ui/field_ui: the layer drawn over the playfield, above the board.
//
// It draws four things, in this order: during a race the rival's miniature board (the "pip")
// at the right edge, animated by the rival replay it owns, with the rival's short name and a
// chip with the poll round trip; the toast (a short message in the middle of the field); in solo
// play the booster buttons with their counts, the drawer toggle with the two boosters it hides
// and the fever meter on the ledge between them; and the announcement (a big word that pops in, such as a combo or an arena's name).
//
// Use: the shell sets `play`, places the overlay over the playfield (`size`, in field units,
// origin at the playfield's top-left), forwards its toast() and announce() calls here, asks
// toggle_at() and booster_at() on every press of the playfield, advances it with frame() and
// draws it with draw() every frame. The duel controller feeds it through DuelOverlay. The
// overlay takes no input itself and never changes the play controller.
//
// Times are the play controller's clock (VantuPlay::now(), ms). Nothing fails: without a play
// controller it draws nothing but messages; without a rival the pip shows an empty board.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "game/play.h"
#include "race/duel.h"
#include "ui/rival_replay.h"

class FieldUi final : public DuelOverlay {
public:
    static constexpr float PIP_W = 56;                         // pip width, field units
    static constexpr float PIP_H = PIP_W * 711.0f / 400.0f;    // the playfield's shape
    static constexpr float PIP_MARGIN = 8;                     // from the right edge
    static constexpr float BS = 52;                            // booster button diameter
    static constexpr float TOGGLE = 36;                        // drawer toggle diameter
    // The boosters in slot order: two always at hand, two in the drawer.
    static constexpr std::array<std::string_view, 4> BOOSTERS{"bomb", "rainbow", "lightning", "fire"};
    // A brief toast shows long enough to be read: TOAST_MS, and TOAST_CHAR_MS more per character,
    // up to TOAST_MAX_MS. A lasting one shows until it is withdrawn, replaced or tapped away.
    static constexpr double TOAST_MS = 1500, TOAST_CHAR_MS = 60, TOAST_MAX_MS = 6000, TOAST_FADE_MS = 200;
    static constexpr float TOAST_SIZE = 22, TOAST_MIN_SIZE = 14;  // text size, and the least it shrinks to
    static constexpr float TOAST_MARGIN = 10;                     // between the plate and the frame's sides
    // How long a toast stays.
    enum class Hold : uint8_t {
        brief,    // by its length (toast_ms)
        lasting,  // until withdrawn (what it says no longer applies), replaced or tapped away
    };
    // A toast laid out in a field: its lines, their size and the plate behind them (field units).
    struct ToastLayout {
        std::vector<std::string> lines;
        float size = TOAST_SIZE;
        engine::Rect plate;
    };
    static constexpr double ANNOUNCE_MS = 1350, ANNOUNCE_POP_MS = 600;

    const VantuPlay* play = nullptr;  // not owned
    engine::Vec2 size{400, 711};      // the playfield, field units (set by the shell's layout)
    bool drawer_open = false;
    RivalReplay replay;
    std::string rival_name = "Rival";
    double ping_ms = -2;  // -2 hides the chip; -1 shows it without a measure

    // ---- DuelOverlay ----------------------------------------------------------------------------
    void set_ping(double ms) override { ping_ms = ms; }
    void set_rival_name(std::string_view name) override { rival_name = std::string(name); }
    void set_rival(const std::optional<WireRival>& opponent) override { replay.update(opponent); }
    void reset_replay() override { replay.reset(); }

    // ---- Messages -------------------------------------------------------------------------------
    // Shows a toast; one that replaces a toast still showing keeps its fade.
    void toast(std::string_view text, Hold hold = Hold::brief);
    // A lasting toast's message no longer applies (the connection is back): it fades out. A
    // brief toast showing instead is left alone.
    void withdraw_toast();
    // A press at p (field units) on a lasting toast's plate fades it out; true when it did.
    bool dismiss_toast_at(engine::Vec2 p);
    // How long a brief toast with this text shows before it fades, ms.
    static double toast_ms(std::string_view text);
    // The toast's lines, wrapped (and if a word needs it, shrunk) to the field's width, and its
    // plate, centred a little below the field's middle.
    static ToastLayout toast_layout(std::string_view text, engine::Vec2 field);
    // Shows an announcement at once, replacing any other (the shell limits how often).
    void announce(std::string_view text, int tier);
    // Takes the toast and the announcement off at once (the race they spoke of is over).
    void clear_messages();

    // ---- Hit tests (field units) ----------------------------------------------------------------
    // The booster whose shown button is within BS / 2 of p, whatever its count; "" when none or
    // while racing.
    std::string booster_at(engine::Vec2 p) const;
    // p is on the drawer toggle (grown by 6 units), outside a race.
    bool toggle_at(engine::Vec2 p) const;
    // A booster's button square while it is shown (not racing; the drawer's two only while open).
    std::optional<engine::Rect> booster_rect(std::string_view kind) const;
    // The drawer toggle's square.
    engine::Rect toggle_rect() const;
    // The fever meter's bar on the ledge, between the bottom-left boosters and the toggle.
    engine::Rect fever_rect() const;

    // ---- Frame ----------------------------------------------------------------------------------
    // Advances the replay while racing (dt in seconds, capped at 33 ms).
    void frame(double dt);
    // Draws the overlay over the playfield (field units); without messages the toast and the
    // announcement are left for draw_messages(), for when menus lie over the field.
    void draw(engine::Canvas& c, bool messages = true) const;
    // The toast and the announcement alone (field units).
    void draw_messages(engine::Canvas& c) const;
    // Something moves on the overlay at now: a race, a toast showing or fading, a fresh announcement.
    bool animating(double now) const;
    // Changes whenever the still parts (boosters, drawer, size) would look different.
    uint64_t signature() const;

    // ---- Read back (tests, the capture tour) ----------------------------------------------------
    const std::string& toast_text() const { return _toast; }
    bool toast_lasting() const { return _toast_hold == Hold::lasting; }
    // The toast's opacity at now (0 when none shows).
    float toast_opacity(double now) const;
    const std::string& announce_text() const { return _announce; }
    int announce_tier() const { return _announce_tier; }
    // The announcement's scale at now (0 once it is gone) and its font size at this overlay size.
    float announce_scale(double now) const;
    float announce_size() const;

    // The pip's box in a field of this size.
    static engine::Rect pip_rect(engine::Vec2 field);
    // The ping chip's text: "%d ms", or an en dash without a measure; "" when hidden.
    static std::string ping_text(double ms);
    // The chip's dot colour: green below 100 ms, amber below 200, red above and without a measure.
    static engine::Color ping_color(double ms);

private:
    bool _racing() const { return play != nullptr && play->racing(); }
    engine::Rect _slot(size_t slot) const;
    void _draw_pip(engine::Canvas& c) const;
    void _draw_board(engine::Canvas& c, const engine::Rect& box) const;
    void _draw_toast(engine::Canvas& c, double now) const;
    void _draw_booster(engine::Canvas& c, std::string_view kind, engine::Rect r) const;
    void _draw_toggle(engine::Canvas& c) const;
    void _draw_fever(engine::Canvas& c, double now) const;
    void _draw_announce(engine::Canvas& c, double now) const;

    std::string _toast;
    double _toast_at = -1e9, _toast_until = -1e9;
    Hold _toast_hold = Hold::brief;
    std::string _announce;
    int _announce_tier = 1;
    double _announce_at = -1e9;
};
