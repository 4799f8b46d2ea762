/*
 * Keeps a pointer to the running app and builds a fresh JSON snapshot of it on each call to
 * vantu_state(). Until attach_web_hooks() has run and the app has a play object, the answer is an
 * empty object. state() collects the tap points first, moving view rectangles into window units
 * where needed, then joins them with the game, lobby, board and result values. Home, HUD, field
 * and result keys stay in the taps with null when they can't be tapped, while dialog, lobby and
 * board keys are left out when their view is not up.
 */
#include "app/web_hooks.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/text.h"
#include "ui/app.h"

namespace {

// Not owned: the app has to outlive every later vantu_state() call, since nothing here resets the
// pointer.
VantuApp* g_app = nullptr;

nlohmann::json point(engine::Vec2 p) { return {{"x", p.x}, {"y", p.y}}; }

// An empty or negative rectangle gives JSON null, so a view can report "not there" with a zero
// size. {10, 20, 40, 10} gives x 30, y 25.
nlohmann::json centre(const engine::Rect& r) {
    if (r.w <= 0 || r.h <= 0) return nullptr;
    return point({r.x + r.w / 2, r.y + r.h / 2});
}

nlohmann::json state(VantuApp& app) {
    // Dereferenced without a test: vantu_state() checks play() before it calls here.
    VantuPlay& play = *app.play();
    const engine::Rect& frame = app.frame_rect();
    auto in_window = [&](engine::Rect r) { return engine::Rect{r.x + frame.x, r.y + frame.y, r.w, r.h}; };

    nlohmann::json taps = nlohmann::json::object();
    for (const char* id : {"play", "race", "settings", "leaderboard", "chest"}) {
        taps["home:" + std::string(id)] = play.mode() == Mode::home ? centre(in_window(app.home().button_rect(id))) : nullptr;
    }
    taps["hud:pause"] = play.mode() == Mode::play ? centre(in_window(app.hud().pause_rect(frame.w))) : nullptr;
    // The field overlay's buttons, where they are shown (solo play; the drawer's two while open).
    const engine::Rect field = app.field_rect();
    // Two shifts in a row: from the field's own units to the frame, then through in_window to the
    // window. Skipping either puts the tap point off the button.
    auto on_field = [&](engine::Rect r) { return in_window({r.x + field.x, r.y + field.y, r.w, r.h}); };
    const bool solo = play.mode() == Mode::play && !play.racing();
    taps["field:toggle"] = solo ? centre(on_field(app.overlay().toggle_rect())) : nullptr;
    for (std::string_view kind : FieldUi::BOOSTERS) {
        const auto r = app.overlay().booster_rect(kind);
        taps["field:" + std::string(kind)] = solo && r ? centre(on_field(*r)) : nullptr;
    }
    // These rectangles go in as the app returns them, with no frame shift, unlike the home and HUD
    // ones above.
    for (const char* id : {"primary", "link", "close"}) taps["result:" + std::string(id)] = centre(app.result_button(id));
    // Every control of the open dialog ("dialog:sw:sound", "dialog:shooter:4"...), as drawn.
    nlohmann::json controls = nlohmann::json::object();
    if (!app.modal_kind().empty()) {
        for (const ModalView::Drawn& d : app.dialog().drawn()) {
            const engine::Rect r = app.dialog_button(d.id);
            // A disabled control gets no tap point but is still listed in dialog_controls, so the
            // page can tell "shown but disabled" from "absent".
            if (!d.disabled) taps["dialog:" + d.id] = centre(r);
            controls[d.id] = {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
        }
    }
    LobbyView& lobby = app.lobby();
    if (lobby.visible()) {
        for (const LobbyView::Item& it : lobby.items()) {
            if (!it.id.empty()) taps["lobby:" + it.id] = centre(it.rect);
        }
    }

    LeaderboardView& board = app.leaderboard();
    nlohmann::json rows = nlohmann::json::array();
    if (board.visible()) {
        for (const char* id : {"tab:races", "tab:solo", "name", "join", "done"}) {
            const engine::Vec2 at = board.centre_of(id);
            // A negative x means the board has no such control at the moment, and its key is then
            // left out.
            if (at.x >= 0) taps["board:" + std::string(id)] = point(at);
        }
        for (const LeaderboardView::Row& r : board.rows()) {
            rows.push_back({{"rank", r.rank}, {"name", r.name}, {"value", r.value}, {"own", r.own}});
        }
    }
    const RaceResult& result = app.race_result();
    return {
        {"mode", std::string(play.nav().name())},
        {"modal", app.modal_kind()},
        {"racing", play.racing()},
        {"level", play.level},
        {"unlocked", play.unlocked},
        {"coins", play.coins},
        {"sound", app.sound_on()},
        {"turn_card", app.turn_card_shown()},
        {"score", play.score},
        {"best", play.best},
        {"levels_won", app.stats().levels_won},
        {"shots_landed", app.stats().shots_landed},
        {"missing_glyphs", engine::missing_glyphs_drawn()},
        {"lobby", {{"visible", lobby.visible()},
                   {"view", lobby.view_name()},
                   {"code", lobby.code_input.text},
                   {"name", lobby.name_input.text},
                   {"room", lobby.code_label},
                   {"invite", lobby.invite_text()},
                   {"focus", lobby.focus()},
                   {"error", lobby.error()},
                   {"copied", lobby.copied_button()},
                   {"server_row", lobby.server_visible()}}},
        {"board", {{"visible", board.visible()},
                   {"kind", board.kind},
                   {"loading", board.loading()},
                   {"status", board.status()},
                   {"rows", rows},
                   {"own", board.own_row() ? board.own_row()->name : ""}}},
        {"result", {{"eyebrow", result.eyebrow},
                    {"copy", result.copy},
                    {"score_you", result.score_you},
                    {"score_rival", result.score_rival},
                    {"rival", result.rival_label}}},
        {"taps", taps},
        {"dialog_controls", controls},
    };
}

}  // namespace

void attach_web_hooks(VantuApp& app) { g_app = &app; }

extern "C" EMSCRIPTEN_KEEPALIVE const char* vantu_state() {
    // Static so that the returned pointer stays valid after the return. The next call overwrites
    // the text, so a caller must copy it before asking again.
    static std::string text;
    text = g_app && g_app->play() ? state(*g_app).dump() : "{}";
    return text.c_str();
}
