#pragma once
// ui/leaderboard_view: the leaderboard screen, race wins and best solo scores.
//
// One layer over the whole window (just below the lobby), taking all input while shown. It
// shows one of two boards as the race server gives them ("board/top"), the player's own row
// highlighted, and, while the player has no usable name, a name row to join the board with.
// Before the solo board it has the shell report the player's best solo score, so the board
// shows the latest best.
//
// Use: the shell points `app` at its LeaderboardLink (not owned; it outlives the view), calls
// open() from the home screen's trophy, frame(dt) every frame, draw() while visible (window
// units, the window's size) and routes pointer, key and text events here while visible.
// Buttons act on release over the button the press began on (UiKit::Buttons).
//
// Loads never overlap in effect: every load and every close advances a generation, and a reply
// that comes back under an older one is dropped. Failures come back as values: any failure of
// "board/top" shows FAILED in the status line with an empty list, and the tabs stay usable for
// another try; a failed score report does not stop the solo board from loading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/canvas.h"
#include "engine/input.h"
#include "engine/task.h"
#include "art/kit.h"
#include "wire/messages.h"

// What the view needs from the shell: the name it shares with the lobby, the score report and
// the room client's "board/top".
class LeaderboardLink {
public:
    virtual ~LeaderboardLink() = default;
    // The lobby's name field, as typed.
    virtual std::string name_field() const = 0;
    // Puts a checked name into the lobby's name field and saves it under "race-name".
    virtual void set_name(const std::string& name) = 0;
    // Reports the best solo score (the shell's report_score); returns when the reply is in.
    virtual Task<void> report_score(bool force) = 0;
    // Sends "board/top"; the reply object, with "error" on any failure.
    virtual Task<nlohmann::json> board_top(const std::string& kind, const std::string& name) = 0;
};

class LeaderboardView {
public:
    // ---- Constants -----------------------------------------------------------------------------
    static constexpr float ROW_H = 40;        // list height per entry
    static constexpr float LIST_MAX = 300;    // beyond that the list scrolls
    static constexpr float PANEL_W = 360;
    static constexpr size_t NAME_LIMIT = 20;

    // ---- Texts ---------------------------------------------------------------------------------
    static constexpr std::string_view LOADING = "Loading\u2026";
    static constexpr std::string_view FAILED = "Can't reach the leaderboard. Check your connection and try again.";
    static constexpr std::string_view NOT_ON_BOARD = "You are not on this board yet.";
    static constexpr std::string_view NAME_PROMPT = "Type your name to join the board";
    static constexpr std::string_view NAME_SHORT = "Type at least 2 letters.";
    static constexpr std::string_view NAME_REFUSED = "Please choose a different name.";

    // One board's texts: tab label, note under the tabs, unit after values, empty-board text.
    struct Board {
        std::string_view kind, tab, note, unit, empty;
    };
    static const Board& board(std::string_view kind);

    LeaderboardView();

    // ---- Fields --------------------------------------------------------------------------------
    LeaderboardLink* app = nullptr;
    std::string kind = "races";   // the board shown; survives closing and reopening
    engine::TextEntry name_input;  // the name row's field, at most 20 characters
    engine::Clipboard clipboard;

    // ---- Interfaces ----------------------------------------------------------------------------
    // Shows the view on the last selected tab, and loads it.
    void open();
    // Hides the view; replies still under way are dropped.
    void close();
    // Selects a tab ("races" or "solo") and loads it, even when it is already selected.
    void show_tab(std::string_view which);
    // The name row's "Join": checks the typed name, shares and saves it, reports, reloads.
    void save_name();
    // Acts as a release on a button would: "tab:races", "tab:solo", "join", "done".
    void activate(std::string_view id);

    // ---- What is shown (tests, scripts) ------------------------------------------------------
    struct Row {
        int rank = 0;
        std::string name;
        std::string value;  // "44,650", "12 wins"
        bool own = false;
    };
    bool visible() const { return _visible; }
    const std::string& status() const { return _status; }
    const std::vector<Row>& rows() const { return _rows; }
    // The own row under the list, when the player is on the board but not among its entries.
    const std::optional<Row>& own_row() const { return _own; }
    // "You are not on this board yet." is shown in the own row's place.
    bool not_on_board() const { return _not_on_board; }
    float list_height() const { return _list_h; }
    // How far the list is scrolled (0: its first row at the top).
    float scroll() const { return _scroll; }
    bool name_row_shown() const { return _name_row; }
    const std::string& name_error() const { return _name_error; }
    bool loading() const { return _loading; }
    // The panel and a control's centre by id ("tab:races", "tab:solo", "name", "join", "done"),
    // as last laid out, in window units; (-1, -1) if absent.
    const engine::Rect& panel() const { return _panel; }
    engine::Vec2 centre_of(std::string_view id) const;

    // The lobby's name field trimmed, if it has at least 2 characters and is not "player" in
    // any case; otherwise "".
    static std::string usable_name(std::string_view field);
    // A board value as a row shows it: digits grouped by commas, no sign, " wins" for races.
    static std::string value_text(int64_t value, std::string_view kind);

    // ---- Frame, layout, drawing, input ---------------------------------------------------------
    void frame(double dt) { _t += dt; }
    void layout(engine::Vec2 window);
    void draw(engine::Canvas& c, engine::Vec2 window);
    bool pointer(const engine::PointerEvent& e);
    // The mouse wheel scrolls the list, a row a notch, wherever the pointer is on the view.
    bool wheel(const engine::WheelEvent& e);
    bool key(const engine::KeyEvent& k);
    bool text(const engine::TextEvent& t);

private:
    Task<void> _load(uint64_t generation);
    void _show(const BoardTopReply& reply);
    Row _row_of(const BoardRowReply& entry, const std::string& mine) const;
    void _draw_row(engine::Canvas& c, const Row& row, engine::Rect r);
    void _scroll_to(float s);
    float _place_controls(float pw, float list_h);

    bool _visible = false;
    uint64_t _generation = 0;
    bool _loading = false;
    std::string _status;
    std::vector<Row> _rows;
    std::optional<Row> _own;
    bool _not_on_board = false;
    float _list_h = 0;
    bool _name_row = false;
    std::string _name_error;
    bool _name_focused = false;

    // Layout, window units.
    engine::Vec2 _window;
    engine::Rect _panel, _list, _name_field;
    float _scroll = 0;
    double _t = 0;
    UiKit::Buttons _buttons;
    std::vector<std::pair<std::string, engine::Rect>> _controls;  // as last laid out
    engine::Vec2 _pointer;
    bool _dragging = false;
    float _drag_from = 0, _drag_scroll = 0;

    TaskScope _tasks;  // last: the loads die before what they use
};
