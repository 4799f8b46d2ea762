#pragma once
// ui/modal_view: the one view that draws every dialog of the game: pause, settings, customize,
// how to play, level complete, level lost and the race result.
//
// A dialog is a cream box under a purple ribbon that carries the eyebrow; inside it a vertical
// stack of blocks (the companion's picture, a title, a copy paragraph, the kind's body block,
// the primary and secondary buttons and a text link), with a round close button over the box's
// top right corner and, for a won level, three stars above it. The body blocks are drawn by
// ui/modal_bodies; this view owns the layout, the frame, the buttons and the input.
//
// Use: the shell sets the shared fields (coins, launchers, companion, settings), calls open()
// with a kind and its texts, draws the view every frame in frame units while it is open and
// routes pointer events to pointer(). Every tap that means something comes back through
// `action` as an id ("primary", "secondary", "close", "map", "quit", "help", "customize",
// "continue", "chip:sound", "sw:vibration", "shooter:5", "companion:mint"...); dragging the
// settings' volume slider fires `music_volume`. What an id does is the shell's business.
// Buttons act on release over the button the press began on; a disabled button neither fires
// nor hides what lies under it. "+5 Moves" is greyed while the coins fall short, yet still fires,
// so the shell can say what is missing. Every press and release on the open view is consumed.
//
// Backdrop: the frame behind the dialog is blurred and tinted once, when the dialog opens (or
// its layout, the frame or what the shared fields show behind it changes), into a layer
// together with the dialog's fixed parts (the shadow, the box, the ribbon with its eyebrow, the
// stars). Every later frame draws that layer and the live parts over it (texts, buttons, the
// body, the companion, the close button), and the shell draws nothing beneath (covers_frame).
//
// Small frames: a dialog that would run past the frame's top or bottom (customize on a phone
// 569 high) is drawn scaled down as a whole, and centred, until it fits; every rectangle this
// view hands out (box, buttons, slider) is in frame units after that fit, so taps land where
// the player sees the controls. Dialogs that fit are drawn at their own size.
//
// Lifetimes: the companion poses and faces and the launcher thumbnails are the game's own
// companion and launcher art (game/companion, game/cannon), read on first use and kept for the
// run. Nothing fails: missing fonts or pictures leave those parts out.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "engine/input.h"
#include "ui/dialog_pictures.h"
#include "art/kit.h"

// The texts and numbers one dialog shows (the shell builds them per kind).
struct ModalTexts {
    std::string eyebrow, title, copy;
    std::string primary, secondary, link;  // empty: no such control
    bool primary_disabled = false;
    // A lost level: the "+5 Moves" button is offered (only when the moves ran out: a board over
    // the line would lose again at the next landing, however many moves were bought).
    bool offer_moves = false;
    int stars = 0, award = 0;              // level complete
    long long score_you = 0, score_rival = 0;  // race result
    std::string rival_label = "Rival";
    bool result_win = false;
};

class ModalView {
public:
    static constexpr float STEP_H = 72, COMP_CELL_H = 76, COMP_BLOCK = 14 + 7 + 2 * 76 + 6;

    // One block of the vertical stack: what it is, its height, margins and width.
    struct Block {
        std::string what;  // "companion", "title", "copy", "body", "primary", "secondary", "link"
        float h = 0, top = 0, bottom = 0, w = 0;
        float y = 0;       // from the padded origin, set by the layout
    };
    // A control as last drawn, in frame units.
    struct Drawn {
        std::string id;
        engine::Rect rect;
        bool disabled = false;
    };

    // ---- Shown (set by open) -----------------------------------------------------------------
    std::string kind;  // empty while no dialog is shown
    ModalTexts texts;

    // ---- Shared state (set by the shell before open, or when it changes) ---------------------
    long long coins = 0;
    int shooter_ix = 3;
    std::vector<int> owned;  // owned launcher indices
    std::string companion = "peach";
    bool sound_on = false, music_on = true, vibration_on = true;
    bool usage_ping_on = true;  // the player's usage ping switch, shown with the install id
    int music_pct = 15;
    std::string install_id;  // shown in settings when not empty
    engine::Vec2 frame{400, 711};  // the frame's size (the shell's layout)

    // ---- Events ------------------------------------------------------------------------------
    std::function<void(const std::string&)> action;
    std::function<void(int)> music_volume;


    bool is_open() const { return !kind.empty(); }
    // Shows kind k with these texts (replacing any open dialog in place); ends a slider drag.
    void open(std::string_view k, const ModalTexts& t);
    void close();

    // Draws the open dialog over the frame.
    void draw(engine::Canvas& c);
    // Whether the frame behind the open dialog is held, current, in the dialog's backdrop (see
    // below): the shell then draws nothing under the dialog, which covers it whole.
    bool covers_frame(const engine::Canvas& c) const;
    // Takes the frame behind the dialog anew on the next draw (the shell: something behind it
    // changed that the dialog's own fields do not show, such as the world).
    void refresh_backdrop() { _backdrop_key.clear(); }
    // Read back (tests): how many times the backdrop has been taken.
    uint64_t backdrop_renders() const { return _backdrop_renders; }
    // A pointer event at p in frame units; consumed (true) while a dialog is open.
    bool pointer(const engine::PointerEvent& e, engine::Vec2 p);

    // ---- Layout (frame units), for the bodies, the shell and the tests -----------------------
    engine::Rect box() const;
    // Everything the open dialog draws: the box with its rim, the ribbon and the close button
    // over its top (the stars for a won level).
    engine::Rect extent() const;
    // The scale the open dialog is drawn at to fit the frame (1 when it fits as it is).
    float fit_scale() const { return _fit().scale; }
    // The blocks of the open dialog at an inner width, laid out.
    std::vector<Block> blocks() const;
    // A control's rectangle as last drawn; empty if it was not drawn.
    engine::Rect button_rect(std::string_view id) const;
    const std::vector<Drawn>& drawn() const { return _drawn; }
    engine::Rect slider() const { return _slider; }
    bool dragging() const { return _drag; }
    const std::string& pressed() const { return _buttons.pressed(); }

    // ---- Helpers ------------------------------------------------------------------------------
    // Words of text in lines no wider than width (a word wider than width keeps a line alone).
    static std::vector<std::string> wrap(std::string_view text, float width, float size,
                                         std::string_view font = "bold");
    // Two adjoining vertical margins as one gap, the way CSS collapses them.
    static float collapse(float a, float b);

    // ---- Used by the body blocks --------------------------------------------------------------
    // Registers a control drawn this frame at r (dialog units, as drawn); returns whether it is
    // the pressed one.
    bool add_button(std::string_view id, engine::Rect r, bool disabled = false);
    // The volume slider's track as drawn (dialog units).
    void set_slider(engine::Rect r) { _slider = _fit().to_frame(r); }
    DialogPictures pictures;

private:
    struct Kind {
        float top_pad, title_size, copy_size, primary_w;
    };
    // Dialog units to frame units: frame = dialog × scale + offset.
    struct Fit {
        float scale = 1;
        engine::Vec2 offset{0, 0};
        engine::Rect to_frame(engine::Rect r) const {
            return {r.x * scale + offset.x, r.y * scale + offset.y, r.w * scale, r.h * scale};
        }
    };
    Fit _fit() const;
    engine::Rect _own_box() const;     // dialog units
    engine::Rect _own_extent() const;  // dialog units
    static Kind _kind_row(std::string_view k);
    float _inner() const;
    void _enter_dialog_units(engine::Canvas& c) const;
    void _live_parts(engine::Canvas& c, engine::Rect box, engine::Rect pad);
    std::string _backdrop_key_for(float pixel_ratio) const;
    void _take_backdrop(engine::Canvas& c, engine::Rect box, engine::Rect pad);
    void _fixed_parts(engine::Canvas& c, engine::Rect box, engine::Rect pad);
    void _frame_box(engine::Canvas& c, engine::Rect box);
    void _ribbon(engine::Canvas& c, engine::Rect pad);
    void _stars(engine::Canvas& c, engine::Rect pad);
    void _block(engine::Canvas& c, const Block& b, engine::Rect pad);
    void _button(engine::Canvas& c, std::string_view id, engine::Rect r, std::string_view label, bool green,
                 float size, float radius, bool disabled);
    void _continue_button(engine::Canvas& c, engine::Rect r);
    void _link(engine::Canvas& c, std::string_view id, engine::Rect r, std::string_view label);
    void _close_button(engine::Canvas& c, engine::Rect box);
    void _slide_to(float x);
    void _fire(const std::string& id) { if (action) action(id); }

    UiKit::Buttons _buttons;  // enabled controls only, for press-on-release
    std::vector<Drawn> _drawn;
    bool _drag = false;
    engine::Rect _slider;
    engine::Layer _backdrop;    // the blurred frame behind, with the fixed parts drawn in
    std::string _backdrop_key;  // what it shows; empty: take it on the next draw
    uint64_t _backdrop_renders = 0;
};
