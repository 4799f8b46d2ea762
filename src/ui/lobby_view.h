#pragma once
// ui/lobby_view: the screen through which the player enters an online race and waits for it.
//
// One layer over the whole window, above every other screen, taking all input while shown. It
// holds six views, one shown at a time: "menu" (the race menu), "friend", "create" (a private
// room waiting for a friend), "join" (the join form), "search" (quick match) and "found" (the
// countdown once a rival is in). It knows nothing of the network: it checks the player's name
// and the room code, raises requests (the callbacks below, which the shell points at the duel
// controller) and shows what the duel controller tells it through DuelLobby.
//
// Use: the shell fills the fields at start, calls frame(dt) every frame, draw() while visible
// (window units, the window's size), and routes pointer, key and text events here while
// visible. Buttons act on release over the button the press began on (UiKit::Buttons). The
// clipboard is handed in, so tests can look at what was copied. Nothing fails: a refused name
// or code is an error line, never a request.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "engine/input.h"
#include "race/duel.h"
#include "art/kit.h"

class LobbyView final : public DuelLobby {
public:
    static constexpr float PANEL_W = 360;  // widest panel
    static constexpr double COPIED_S = 1.6;  // how long a copy button reads "Copied!"

    // ---- Texts ---------------------------------------------------------------------------------
    static constexpr std::string_view NAME_MISSING = "Type your name above to race (at least 2 letters).";
    static constexpr std::string_view NAME_REFUSED = "Please choose a different name.";
    static constexpr std::string_view BAD_CODE = "Enter the six-character room code.";

    LobbyView();

    // ---- Fields (filled by the shell at start) ------------------------------------------------
    engine::TextEntry name_input;    // at most 20 characters
    engine::TextEntry code_input;    // at most 6, upper-cased as typed
    engine::TextEntry server_input;  // at most 80
    std::string code_label;          // the big code of the "create" view
    std::string waiting_label = "Waiting for player";
    std::string countdown_label;     // written every frame by the duel controller
    std::string invite_base;         // the server's base address, for invite links
    engine::Clipboard clipboard;

    // ---- Requests (the shell connects them to the duel controller) ---------------------------
    std::function<void(const std::string& name, bool bot)> create_requested;
    std::function<void(const std::string& name)> quick_requested;
    std::function<void(const std::string& name, const std::string& code)> join_requested;
    std::function<void()> close_requested;

    // ---- DuelLobby ------------------------------------------------------------------------------
    bool visible() const override { return _visible; }
    std::string view_name() const override { return _view; }
    std::string server_text() const override { return server_input.text; }
    void set_busy(bool busy) override { _busy = busy; }
    void show_error(std::string_view text) override { _error = text; }
    void present(std::string_view status, bool quick, std::string_view code, std::string_view you,
                 std::string_view rival) override;
    void open_menu() override { show_view("menu"); }
    void hide() override;
    void set_countdown(std::string_view text) override { countdown_label = text; }

    // ---- Views and state ------------------------------------------------------------------------
    void show_view(std::string_view key);
    void set_server_visible(bool on) { _server_row = on; }
    bool server_visible() const { return _server_row; }
    bool busy() const { return _busy; }
    // The error line as shown: while the device has no connection, that racing needs one.
    const std::string& error() const { return offline ? OFFLINE_TEXT : _error; }
    static inline const std::string OFFLINE_TEXT = "You are offline: racing needs an internet connection.";
    bool offline = false;  // set by the shell from the platform, every frame
    // The field that takes typed text: "name", "code", "server" or "" for none.
    const std::string& focus() const { return _focus; }
    void set_focus(std::string_view field) { _focus = field; }
    const std::string& you_label() const { return _you; }
    const std::string& rival_label() const { return _rival; }
    // The invite text: invite_base + "/?room=" + code, or the bare code without a base.
    std::string invite_text() const;
    // The label a button shows now ("Copied!" for a while after a copy).
    std::string label_of(std::string_view id) const;
    // The copy button reading "Copied!" now ("copy", "share"), or "".
    std::string copied_button() const { return _t < _copied_until ? _copied : std::string(); }

    // Acts as a release on the button id would ("quick", "friend", "bot", "back", "create",
    // "join_room", "copy", "share", "leave", "join", "cancel"); busy buttons do nothing while busy.
    void activate(std::string_view id);

    // ---- Frame, layout, drawing, input ---------------------------------------------------------
    void frame(double dt) { _t += dt; }
    double time() const { return _t; }
    // Lays the current view out for a window of this size; draw() calls it too.
    void layout(engine::Vec2 window);
    void draw(engine::Canvas& c, engine::Vec2 window);
    // Window units. Each returns whether the lobby used the event (always, while visible).
    bool pointer(const engine::PointerEvent& e);
    bool key(const engine::KeyEvent& k);
    bool text(const engine::TextEvent& t);

    // What the current layout holds: one entry per control, in drawing order.
    struct Item {
        enum Kind { HEADING, CAPTION, FIELD, MAIN, SECONDARY, LINK, ERROR, CODE, DOTS, NOTE, VERSUS, COUNT };
        Kind kind;
        std::string id;    // buttons and fields: their id; others: ""
        std::string text;  // what it shows
        engine::Rect rect;
    };
    const std::vector<Item>& items() const { return _items; }
    const engine::Rect& panel() const { return _panel; }
    // The font size a button's label is drawn at: its own, or smaller where the button is too
    // narrow for it.
    float label_size(const Item& it) const;
    // The centre of a button or field by id, for tests and scripted runs; (-1, -1) if absent.
    engine::Vec2 centre_of(std::string_view id) const;

    // Bouncing dots: the rise (units) and opacity of dot i at time t seconds.
    struct Dot {
        float rise, alpha;
    };
    static Dot dot(double t, int i, bool large);

    // The player's name as requests send it: the name field trimmed.
    std::string player_name() const;

private:
    bool _names_ok();
    void _join_check();
    void _copy(std::string_view id, const std::string& text);
    bool _is_busy_button(std::string_view id) const;
    engine::TextEntry* _focused();
    void _draw_item(engine::Canvas& c, const Item& it);
    bool _held(const Item& it) const;

    bool _visible = false;
    std::string _view = "menu";
    bool _busy = false;
    bool _server_row = false;
    std::string _error;
    std::string _focus;
    std::string _you, _rival;
    std::string _copied;        // the copy button that reads "Copied!"
    double _copied_until = -1;  // in _t seconds
    uint64_t _offers = 0;       // copies and shares asked for; a late answer to an older one is dropped
    double _t = 0;
    std::vector<Item> _items;
    engine::Rect _panel;
    engine::Vec2 _window{400, 711};
    engine::Vec2 _pointer{-1, -1};
    UiKit::Buttons _buttons;
};
