#pragma once
// ui/app: the app shell, the program's one long-lived top object.
//
// VantuApp is the engine App of the game. On start() it opens the save file, creates the play
// controller and links itself to it, builds the portrait frame and its playfield layers (the
// world art of ui/world_layers, the board renderer, the field messages, the HUD, the race lobby,
// the field overlay with the rival pip, the home screen, the level map and the dialog view),
// creates the duel controller linked to the lobby and the overlay, and starts a solo level.
// Each frame it caps dt at 33 ms, advances the play controller and the duel controller, moves
// the backgrounds with the aim, and draws.
//
// The shell composes pieces with one job each:
//   ui/app_settings     the save file, the settings switches, the sound players, the music
//                       that follows the screen, the install id (AppSettings);
//   ui/score_report     the best-score report, the leaderboard's requests, the usage ping
//                       (ScoreReporter);
//   ui/app_navigation   what every button and dialog control does, and so which screen
//                       shows (AppNavigation, over the game's state machine game/navigation);
//   app_input.cpp       input routing: which screen takes an event, and the playfield's aim;
//   app.cpp             start-up and lifetimes, the frame layout, the frame loop, drawing and
//                       the HUD sync;
//   ui/modal_view       draws every dialog (with ui/modal_bodies) and reports taps as ids.
// The shell's PlayShell and DuelShell calls are forwards to these pieces.
//
// Input: on the playfield a press starts an aim (or swaps, on the "NEXT" pod), a drag aims, the
// release fires, and a release below the launcher cancels the shot. Keys: Left/Right turn the
// aim, Space fires, S swaps, P or Escape pause (and resume), M switches the sound on and off, R
// (or the HUD's race button) opens the race lobby; Enter or Space take a dialog's main button.
// Leaving the program is the window's close. While the lobby is shown it takes every pointer,
// key and text event; while a dialog is open it takes every press. In a race the HUD's close
// button (and P) leaves after a second tap within 2.5 s.
//
// Lifetimes: everything is owned by the shell and lives until stop(), which releases every
// picture before the canvas goes. Failures: missing pictures and fonts leave their layers
// empty; an unwritable save file keeps progress for the run only; nothing throws.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audio/music.h"
#include "audio/proto_audio.h"
#include "game/proto_audio_link.h"
#include "engine/canvas.h"
#include "engine/engine.h"
#include "engine/platform.h"
#include "engine/task.h"
#include "engine/text.h"
#include "game/board_view.h"
#include "game/play.h"
#include "race/duel.h"
#include "ui/app_autoplay.h"
#include "ui/app_config.h"
#include "ui/app_navigation.h"
#include "ui/app_settings.h"
#include "ui/app_store.h"
#include "ui/buzzer.h"
#include "ui/field_ui.h"
#include "ui/home_view.h"
#include "ui/hud.h"
#include "art/kit.h"
#include "ui/leaderboard_view.h"
#include "ui/lobby_view.h"
#include "ui/map_view.h"
#include "ui/modal_view.h"
#include "ui/score_report.h"
#include "ui/world_layers.h"
#include "ui/web_start.h"

class VantuApp final : public engine::App, public PlayShell, public DuelShell, public LeaderboardLink {
public:
    static constexpr double P = 400.0 / 360.0;
    static constexpr double MAX_DT = 0.033;
    // Time a frame may spend on what start-up left for later (builds without worker threads).
    static constexpr double BACKLOG_MS = 4;
    // The dialogs drawn once ahead of their first showing (_rehearse_dialog).
    static constexpr const char* REHEARSED_DIALOGS[] = {"win", "loss", "pause", "settings", "help", "race-result"};

    explicit VantuApp(AppConfig config);
    ~VantuApp() override;

    // ---- engine::App --------------------------------------------------------------------------
    void start(engine::Platform& p) override;
    void frame(engine::Platform& p, engine::Canvas& c, double dt) override;
    void input(engine::Platform& p, const engine::InputEvent& e) override;
    void resized(engine::Platform& p, engine::Vec2 size) override;
    void focus_changed(engine::Platform& p, bool focused) override;
    void paused(engine::Platform& p) override { focus_changed(p, false); }
    void resumed(engine::Platform& p) override;
    void saved_elsewhere(engine::Platform& p) override;
    bool focused_text_field(engine::Platform& p, engine::Rect& where) override;
    void stop(engine::Platform& p) override;

    // ---- PlayShell ------------------------------------------------------------------------------
    void save_value(std::string_view key, const SaveValue& value) override;
    void report_score() override;
    void world_changed() override;
    void close_modal() override;
    void modal(Mode kind, const ModalData& data) override;
    void sync_ui() override;
    bool lobby_open() override { return _lobby && _lobby->visible(); }
    void fever_changed() override {}
    void kelo_changed() override {}
    void open_home() override;
    void open_map() override;
    void buzz(const BuzzPattern& pattern) override;
    bool announce(std::string_view text, int tier, bool force) override;
    void toast(std::string_view text) override;
    void lasting_toast(std::string_view text) override;
    void withdraw_toast() override;

    // ---- DuelShell ------------------------------------------------------------------------------
    void save_value(std::string_view key, std::string_view value) override;
    void show_race_result(const RaceResult& result) override;
    void racing_changed() override;
    bool mobile_release() const override { return false; }

    // ---- For the other screens -----------------------------------------------------------------
    // The saved value under key, if any.
    std::optional<SaveValue> load_value(std::string_view key) const { return _settings.load_value(key); }
    // Chooses a companion by id; an id that is not a companion's is ignored.
    void select_companion(std::string_view id) { _nav->select_companion(id); }
    // Sends the best solo score to the leaderboard when there is a usable name and a best; with
    // force, even if that best went out already. Await it to know the reply has come.
    Task<void> send_score(bool force) { return _reports->send_score(force); }
    // What the home screen's trophy opens (the leaderboard view); nothing while none is set.
    void set_leaderboard_opener(std::function<void()> open) { _nav->set_leaderboard_opener(std::move(open)); }
    // The build lets the usage ping go out (and shows the install id in settings).
    static bool usage_ping_on() { return AppSettings::usage_ping_on(); }
    // A wall-clock reading as its UTC calendar date, "2026-01-31".
    static std::string utc_date(double wall_ms) { return AppNavigation::utc_date(wall_ms); }

    // ---- LeaderboardLink ------------------------------------------------------------------------
    std::string name_field() const override { return _lobby->name_input.text; }
    void set_name(const std::string& name) override;
    Task<void> report_score(bool force) override { return send_score(force); }
    Task<nlohmann::json> board_top(const std::string& kind, const std::string& name) override {
        return _reports->board_top(kind, name);
    }

    // ---- Read back (tests) --------------------------------------------------------------------
    const AppStats& stats() const { return _stats; }
    VantuPlay* play() { return _play.get(); }
    const BoardView& board_view() const { return _board_view; }
    const WorldLayers& world_layers() const { return *_world; }
    // Waits until the world pictures asked for are decoded (tests: the frames after are then
    // the same on any machine).
    void finish_world_decoding() { _world->finish_decoding(); }
    const HudView& hud() const { return _hud; }
    LobbyView& lobby() { return *_lobby; }
    LeaderboardView& leaderboard() { return *_leaderboard; }
    HomeView& home() { return *_home; }
    MapView& map() { return *_map; }
    const ModalView& dialog() const { return _modal_view; }
    // A phone on its side is asked to turn upright instead of showing a thin portrait column.
    bool turn_card_shown() const { return _phone && _window.x > _window.y && _window.y < LANDSCAPE_PHONE_MAX_H; }
    // A landscape window lower than this on a phone is a phone on its side (tablets are taller).
    static constexpr float LANDSCAPE_PHONE_MAX_H = 600;
    const WorldLayers& world() const { return *_world; }
    const FieldUi& overlay() const { return *_overlay; }
    VantuDuel& duel() { return *_duel; }
    // Waits until every change saved so far is in the save file on disk.
    void flush_save() { if (_settings.is_open()) _settings.store().flush(); }
    // The open dialog's kind ("win", "loss", "pause", "settings", "race-result"...) or "".
    const std::string& modal_kind() const { return _modal_view.kind; }
    const RaceResult& race_result() const { return _nav->race_result(); }
    // The race-result dialog's controls ("primary", "link", "close") in window units; empty if absent.
    engine::Rect result_button(std::string_view id) const;
    // A control of the open dialog by action id, as last drawn, in window units; empty if absent.
    engine::Rect dialog_button(std::string_view id) const;
    // The frame's rectangle in the window.
    engine::Rect frame_rect() const { return _frame_rect; }
    // Where the portrait frame lies in a window of this size with these insets.
    static engine::Rect frame_for(engine::Vec2 window, const engine::SafeArea& safe);
    // The text of the latest small message ("Shot cancelled"), or "".
    const std::string& last_toast() const { return _overlay->toast_text(); }
    // The playfield inside the frame (field units are frame units from its corner).
    engine::Rect field_rect() const { return _field_rect; }
    // The data root the pictures are read from.
    const std::string& data_dir() const { return _cfg.data_dir; }
    const std::string& install_id() const { return _settings.install_id(); }
    bool sound_on() const { return _settings.sound(); }
    bool music_on() const { return _settings.music_on(); }
    int music_pct() const { return _settings.music_pct(); }
    bool vibration_on() const { return _settings.vibration(); }
    // Board canvas units to window units, and back.
    engine::Vec2 plane_to_window(engine::Vec2 q) const;
    engine::Vec2 to_plane(engine::Vec2 window) const;

private:

    // app.cpp
    void _layout(engine::Vec2 window);
    engine::SafeArea _insets(const engine::Platform& p) const;
    void _send_ping(engine::Platform& p);
    static constexpr const char* PING_DAY_KEY = "lumbrel-ping-day";  // the UTC day of the last usage ping
    bool _prebake_glyphs(engine::Canvas& c, double budget_ms = 0);
    void _work_off_backlog(engine::Canvas& c);
    void _rehearse_dialog(engine::Canvas& c, const char* kind);
    void _rehearse_next_dialog(engine::Canvas& c);
    void _count_shots();
    void _draw(engine::Canvas& c);
    void _draw_turn_card(engine::Canvas& c);
    void _take_save_from_store();
    void _draw_playfield(engine::Canvas& c);
    void _draw_progress(engine::Canvas& c);
    bool _menu_dialog() const;
    bool _messages_on_top() const;
    void _end_aim();
    // app_input.cpp
    bool _toast_tapped(const engine::PointerEvent& e);
    void _field_input(const engine::PointerEvent& e, engine::Vec2 field);
    void _key(const engine::KeyEvent& k);
    void _step_autoplay(engine::Platform& p);

    AppConfig _cfg;
    AppStats _stats;
    engine::Platform* _platform = nullptr;
    AppSettings _settings;         // the save file, the switches, the sound players, the install id
    bool _glyph_backlog = false;   // glyphs still to bake over the coming frames (no threads)
    bool _audio_backlog = false;   // sound clips still to render over the coming frames (no threads)
    size_t _dialog_backlog = 0;    // dialogs of REHEARSED_DIALOGS still to rehearse (no threads)
    std::unique_ptr<VantuPlay> _play;
    std::unique_ptr<LobbyView> _lobby;
    std::unique_ptr<FieldUi> _overlay;
    std::unique_ptr<VantuDuel> _duel;
    std::unique_ptr<HomeView> _home;
    std::unique_ptr<MapView> _map;
    double _screen_ms = 0;        // the menus' animation clock
    BoardView _board_view;
    HudView _hud;
    Buzzer _buzzer{engine::scheduler()};
    std::unique_ptr<WorldLayers> _world;
    ModalView _modal_view;
    AutoPilot _pilot;
    engine::FontRef _title, _bold;
    AnnounceGate _gate;

    // Layout, window units.
    engine::Rect _frame_rect, _field_rect;
    float _fit = 1;
    engine::Vec2 _canvas_pos;
    engine::Vec2 _window;
    engine::SafeArea _safe;  // the display's cutouts, capped
    double _progress_shown = 0, _progress_target = 0;  // the race's cleared share, percent

    bool _pointer = false;        // a press that started an aim is held
    double _parallax = 0;
    bool _text_input = false;          // the platform's text entry is on (the lobby is shown)
    bool _had_projectile = false;
    int _landed_rev = 0;
    // Before the shell's tasks, after everything its loads use: they end first but one.
    std::unique_ptr<LeaderboardView> _leaderboard;
    // What the screens' buttons and the dialogs' controls do; it steers the parts above.
    std::unique_ptr<AppNavigation> _nav;
    // Last: the reports use the duel controller's client and go before it.
    std::unique_ptr<ScoreReporter> _reports;
    bool _phone = false;  // the platform is a phone (Platform::phone)
};
