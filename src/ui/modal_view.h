#pragma once
// ui/modal_view: the dialog drawn over the frame: the result and pause panel of solo play and
// the race-result panel.
//
// Use: the shell opens a dialog with open() (solo kinds "win", "loss", "pause") or
// open_race_result(), draws it every frame in frame units and routes pointer events here while
// it is open; every tap that means something comes back through `action` as an id: "primary"
// (the panel, or the race result's main button), "secondary" (the race result's link) and
// "close" (its round button). What an id does is the shell's business. Buttons act on release
// over the button the press began on (UiKit::Buttons).
//
// The view owns no pictures; it holds the texts it shows and the font handles it is given.
// Nothing fails: missing fonts leave the texts out.

#include <functional>
#include <string>
#include <string_view>

#include "engine/canvas.h"
#include "engine/input.h"
#include "engine/text.h"
#include "game/play_links.h"
#include "race/duel.h"
#include "ui/kit.h"

class ModalView {
public:
    // ---- What is shown (set by open) ---------------------------------------------------------
    std::string kind;        // "win", "loss", "pause", "race-result"; empty while closed
    ModalData data;          // the win and loss entries
    RaceResult race;         // the race-result texts
    // Set by the shell before drawing.
    int level = 1;           // the level the panel speaks of
    int64_t score = 0;       // the running score (win)
    float top = 0;           // the race bar's bottom: the race result leaves the bar undimmed
    engine::Vec2 frame{400, 711};  // the frame's size (the shell's layout)
    engine::FontRef title_font, bold_font;

    // Fired with the id of a tapped control.
    std::function<void(const std::string&)> action;

    bool is_open() const { return !kind.empty(); }
    void open(std::string_view k, const ModalData& d);
    // Opens the race result, or refreshes its texts when it is open already.
    void open_race_result(const RaceResult& r);
    void close();

    // Draws the open dialog over the frame; now_ms is the game clock (the pulse).
    void draw(engine::Canvas& c, double now_ms);
    // A pointer event at p in frame units while the dialog is open; always consumed.
    void pointer(const engine::PointerEvent& e, engine::Vec2 p);
    // A control's rectangle in frame units ("primary", "link", "close"); empty if absent.
    engine::Rect button_rect(std::string_view id) const;

private:
    void _draw_panel(engine::Canvas& c, double now_ms);
    void _draw_race_result(engine::Canvas& c);
    void _fire(const std::string& id) { if (action) action(id); }

    bool _panel_press = false;  // a press began on the solo panel
    UiKit::Buttons _buttons;    // the race result's, in frame units
};
