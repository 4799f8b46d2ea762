#pragma once
// ui/app: the app shell, the program's one long-lived top object.
//
// VantuApp is the engine App of the game. On start() it opens the save file, creates the play
// controller and links itself to it, builds the portrait frame and its playfield layers (the
// world's blurred background with its multiply tint and vignette, the wall above the ceiling,
// the ledge the launcher stands on, the fore layer, the board renderer, the fever wash, the
// field messages, the HUD, the race lobby and the field overlay's rival pip), creates the duel
// controller linked to the lobby and the overlay, and starts a solo level. Each frame it caps dt at 33 ms, advances
// the play controller and the duel controller, moves the backgrounds with the aim, and draws.
//
// Input: on the playfield a press starts an aim (or swaps, on the "NEXT" pod), a drag aims, the
// release fires, and a release below the launcher cancels the shot. Keys: Left/Right turn the
// aim, Space fires, S swaps, P pauses, M switches the sound on and off, R (or the HUD's race
// button) opens the race lobby, Escape quits. A won or lost level shows a result panel; a tap on
// it starts the next level or tries again. While the lobby is shown it takes every pointer, key
// and text event. In a race the HUD's close button leaves after a second tap within 2.5 s, and
// the "race-result" panel's main button asks for a rematch while its link and close leave.
//
// Lifetimes: everything is owned by the shell and lives until stop(), which releases every
// picture before the canvas goes. Failures: missing pictures and fonts leave their layers
// empty; an unwritable save file keeps progress for the run only; nothing throws.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/music.h"
#include "audio/proto_audio.h"
#include "audio/proto_audio_link.h"
#include "engine/canvas.h"
#include "engine/platform.h"
#include "engine/text.h"
#include "game/board_view.h"
#include "game/play.h"
#include "race/duel.h"
#include "ui/app_autoplay.h"
#include "ui/app_store.h"
#include "ui/field_ui.h"
#include "ui/home_view.h"
#include "ui/hud.h"
#include "ui/kit.h"
#include "ui/lobby_view.h"
#include "ui/map_view.h"

class CaptureApp;

struct AppConfig {
    std::string data_dir;        // data root of the pictures, ending in '/'
    std::string save_path;       // empty: "vantu.cfg" in the platform's per-user folder
    std::string server;          // race server; empty: the build's default
    int level = 1;               // the solo level to start at
    bool autoplay = false;       // the game aims and fires by itself
    uint64_t seed = 1;           // the autopilot's seed
    int frames = 0;              // headless: quit after this many frames (0: run on)
    std::string shot;            // headless: PNG of the last frame
    int every = 0;               // with shot: also a PNG every this many frames (shot-NNNN.png)
    bool race_bot = false;       // open the lobby and start a practice race against the bot
    bool home = false;           // open on the home screen (a plain start); else straight into play
    // Moves a simulated clock on by the frame's milliseconds (headless runs, so they repeat).
    std::function<void(double)> advance_clock;
};

// What a run did, for tests and the headless summary line.
struct AppStats {
    int frames = 0;
    int shots_fired = 0;     // shots that left the launcher
    int shots_landed = 0;    // shots that came to rest (or popped)
    int levels_won = 0;
    int levels_lost = 0;
    bool saved_png = false;
};

class VantuApp final : public engine::App, public PlayShell, public DuelShell {
public:
    static constexpr double P = 400.0 / 360.0;
    static constexpr double MAX_DT = 0.033;

    explicit VantuApp(AppConfig config);
    ~VantuApp() override;

    // ---- engine::App --------------------------------------------------------------------------
    void start(engine::Platform& p) override;
    void frame(engine::Platform& p, engine::Canvas& c, double dt) override;
    void input(engine::Platform& p, const engine::InputEvent& e) override;
    void resized(engine::Platform& p, engine::Vec2 size) override;
    void focus_changed(engine::Platform& p, bool focused) override;
    void stop(engine::Platform& p) override;

    // ---- PlayShell ------------------------------------------------------------------------------
    void save_value(std::string_view key, const SaveValue& value) override;
    void report_score() override {}
    void world_changed() override;
    void close_modal() override;
    void modal(std::string_view kind, const ModalData& data) override;
    void sync_ui() override;
    bool lobby_open() override { return _lobby && _lobby->visible(); }
    void fever_changed() override {}
    void kelo_changed() override {}
    void open_home() override;
    void open_map() override;
    void buzz(const BuzzPattern&) override {}
    bool announce(std::string_view text, int tier, bool force) override;
    void toast(std::string_view text) override;

    // ---- DuelShell ------------------------------------------------------------------------------
    void save_value(std::string_view key, std::string_view value) override;
    void show_race_result(const RaceResult& result) override;
    void racing_changed() override;
    bool mobile_release() const override { return false; }

    // ---- Read back (tests) --------------------------------------------------------------------
    const AppStats& stats() const { return _stats; }
    VantuPlay* play() { return _play.get(); }
    const BoardView& board_view() const { return _board_view; }
    const HudView& hud() const { return _hud; }
    LobbyView& lobby() { return *_lobby; }
    HomeView& home() { return *_home; }
    MapView& map() { return *_map; }
    const FieldUi& overlay() const { return *_overlay; }
    VantuDuel& duel() { return *_duel; }
    // The open dialog's kind ("win", "loss", "pause", "race-result") or "".
    const std::string& modal_kind() const { return _modal; }
    const RaceResult& race_result() const { return _race_result; }
    // The race-result panel's buttons ("primary", "link", "close") in window units; empty if absent.
    engine::Rect result_button(std::string_view id) const;
    // The text of the latest small message ("Shot cancelled"), or "".
    const std::string& last_toast() const { return _toast.text; }
    // The portrait frame in window units; the data root the pictures are read from.
    const engine::Rect& frame_rect() const { return _frame_rect; }
    const std::string& data_dir() const { return _cfg.data_dir; }
    // Board canvas units to window units, and back.
    engine::Vec2 plane_to_window(engine::Vec2 q) const;
    engine::Vec2 to_plane(engine::Vec2 window) const;

private:
    struct Art;
    struct Message {
        std::string text;
        double at = -1e9;
        int tier = 1;
    };

    void _layout(engine::Vec2 window);
    void _field_input(const engine::PointerEvent& e, engine::Vec2 field);
    void _key(const engine::KeyEvent& k);
    void _continue();
    void _step_autoplay(engine::Platform& p);
    void _count_shots();
    void _sync_music(double dt);
    void _toggle_sound();
    void _draw(engine::Canvas& c);
    void _draw_playfield(engine::Canvas& c);
    void _draw_panel(engine::Canvas& c);
    void _draw_messages(engine::Canvas& c);
    void _draw_race_result(engine::Canvas& c);
    void _result_action(const std::string& id);
    void _close_tapped();
    void _link_screens();

    AppConfig _cfg;
    AppStats _stats;
    std::unique_ptr<AppSaveStore> _store;
    std::unique_ptr<ProtoAudio> _sfx;
    std::unique_ptr<ProtoAudioLink> _sfx_link;
    std::unique_ptr<Music> _music;
    bool _sound = false;          // the sound switch (cues, and with the music switch, music)
    bool _music_flag = true;
    std::unique_ptr<VantuPlay> _play;
    std::unique_ptr<LobbyView> _lobby;
    std::unique_ptr<FieldUi> _overlay;
    std::unique_ptr<VantuDuel> _duel;
    std::unique_ptr<HomeView> _home;
    std::unique_ptr<MapView> _map;
    double _screen_ms = 0;        // the menus' animation clock
    BoardView _board_view;
    HudView _hud;
    std::unique_ptr<Art> _art;
    AutoPilot _pilot;
    engine::FontRef _title, _bold;
    AnnounceGate _gate;
    Message _toast, _announce;

    // Layout, window units.
    engine::Rect _frame_rect, _field_rect;
    float _fit = 1;
    engine::Vec2 _canvas_pos;
    engine::Vec2 _window;

    bool _pointer = false;        // a press that started an aim is held
    bool _panel_press = false;    // a press began on the result panel
    double _parallax = 0;
    std::string _modal;           // "win", "loss", "pause" or ""
    ModalData _modal_data;
    RaceResult _race_result;
    UiKit::Buttons _result_buttons;    // the race-result panel's, in frame units
    double _close_armed_at = -1e9;     // the race HUD's close button was tapped once (play ms)
    bool _text_input = false;          // the platform's text entry is on (the lobby is shown)
    bool _had_projectile = false;
    int _landed_rev = 0;
    // The screenshot tour, when QV_CAPTURE asks for one (tools/capture_app); it drives the rest.
    std::unique_ptr<CaptureApp> _capture;
};
