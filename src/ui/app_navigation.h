#pragma once
// ui/app_navigation: which screen is shown and what every button and dialog control does.
//
// AppNavigation turns the taps the screens report (the home screen's buttons, the map's nodes,
// the dialog view's action ids, the pause button and key) into screen changes, level starts,
// purchases and race requests, so a dialog's behaviour is found in one place: its texts in
// texts_for, its controls in action(). What is on screen is the game's navigation state
// (game/navigation); this piece raises its screen events (home, map, the solo dialogs, resume,
// buying moves) and reads the mode to pick what a control does.
//
// The shell creates it once every screen exists and keeps it for the run; it steers the parts
// it is given (all owned by the shell) and reaches the shell itself only through PlayShell
// (toast, sync_ui, world_changed, buzz) and the two calls of Links.
//
// Rules kept here: the dialog catalogue (texts per kind); the actions of every control; the map
// (its marker moves on after a win left by the Map link, never past what is unlocked); home and
// its daily chest (50 coins once per UTC calendar day, compared for equality only, so a clock
// set back opens a new chest on the day it shows); launchers (a locked one is bought and chosen
// in one tap, "Need N more coins" when short); companions; five more moves for 900 coins after a
// loss for want of moves only (a board over the line would lose again at its next landing),
// "Need N more coins" when short; pausing, and leaving a race by two taps of its close button within 2.5 s.
//
// Failures: launcher indices outside 0..6 and companion ids not in the roster are ignored; a
// purchase with too few coins changes nothing and says the shortfall.

#include <functional>
#include <string>
#include <string_view>

#include "engine/geometry2d.h"
#include "game/navigation.h"
#include "game/play.h"
#include "race/duel.h"
#include "ui/app_config.h"
#include "ui/app_settings.h"
#include "ui/field_ui.h"
#include "ui/home_view.h"
#include "ui/hud.h"
#include "ui/map_view.h"
#include "ui/modal_view.h"
#include "ui/world_layers.h"

class AppNavigation {
public:
    static constexpr double LEAVE_CONFIRM_MS = 2500;  // the race's close button's second tap
    static constexpr int CHEST_COINS = 50;
    static constexpr int MORE_MOVES = 5;
    static constexpr int MORE_MOVES_PRICE = 900;

    // What navigation steers; all owned by the shell, and alive as long as this is.
    struct Parts {
        VantuPlay& play;
        VantuDuel& duel;
        HomeView& home;
        MapView& map;
        ModalView& dialog;
        HudView& hud;
        WorldLayers& world;
        FieldUi& overlay;
        AppSettings& settings;
        AppStats& stats;
        const engine::Rect& frame;  // the frame's rectangle in the window, as laid out
    };
    // The shell's own calls.
    struct Links {
        PlayShell& shell;
        std::function<void()> end_aim;  // lets go of an aim the pointer holds
        std::function<double()> utc_ms;  // ms since the Unix epoch for the calendar; empty: the wall clock
    };

    // Wires the home screen's, the map's and the dialog view's reports to this.
    AppNavigation(Parts parts, Links links);

    void open_home();
    void open_map();
    // Opens a solo dialog (pause, settings, customize, help, win, loss); other modes are no dialog.
    void modal(Mode kind, const ModalData& data);
    // Closes the dialog and un-dims the HUD; the mode stays.
    void close_modal();
    // Opens the race result, or refreshes its texts; the mode is the duel controller's to set.
    void show_race_result(const RaceResult& r);
    const RaceResult& race_result() const { return _race_result; }
    // A race began or ended: the leave button is disarmed, a result dialog goes with the race.
    void race_changed();
    // What the dialog's control with this action id does.
    void action(const std::string& id);
    // The pause button and P (in a race: arm, then confirm leaving).
    void pause_pressed();
    // The window lost the focus: solo play pauses, unless the lobby has the screen.
    void focus_lost(bool lobby_shown);
    // Chooses a companion by id; an id that is not a companion's is ignored.
    void select_companion(std::string_view id);
    // What the home screen's trophy opens; nothing while none is set.
    void set_leaderboard_opener(std::function<void()> open) { _leaderboard_opener = std::move(open); }
    bool has_leaderboard_opener() const { return static_cast<bool>(_leaderboard_opener); }
    void toggle_sound();

    // The texts of a dialog kind (also for the start-up rehearsal of every dialog).
    ModalTexts texts_for(Mode kind, const ModalData& data) const;
    // Gives the dialog view the coins, the launchers and the settings it shows.
    void push_shared();
    // A wall-clock reading as its UTC calendar date, "2026-01-31".
    static std::string utc_date(double wall_ms);

private:
    std::string _today() const;
    void _open_chest();
    void _open_dialog(std::string_view kind, const ModalTexts& texts);
    void _primary();
    void _buy_moves();
    void _choose_shooter(std::string_view index);
    void _set_music_flag(bool on);
    void _set_music_pct(int pct);
    void _toggle_vibration();

    Parts _p;
    Links _links;
    std::function<void()> _leaderboard_opener;
    RaceResult _race_result;
    double _leave_armed_at = -1e9;  // the race's close button was tapped once (play ms)
};
