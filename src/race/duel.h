#pragma once
// race/duel: runs an online race on the game's side.
//
// The shell creates one duel controller after the screens, links the play controller, itself
// (DuelShell), the lobby (DuelLobby) and the field overlay (DuelOverlay), and keeps it for the
// whole run. The controller owns the room client. It turns the lobby's requests into entry
// actions, paints every room state onto the play controller, the lobby, the race HUD values
// (`hud`) and the overlay, sends the player's shots and swaps, keeps the race clock and the
// countdown, shows the result dialog, and leads back to solo play when the player leaves.
//
// To the play controller it is the PlayDuel link: shoot / await_shot / accept / failed / swap,
// and busy / active / playing, read before every shot.
//
// Call frame() once per frame, after the play controller's frame. Everything runs on the main
// thread; requests wait cooperatively on the engine's scheduler. Failures are toasts or the
// lobby's error line, never exceptions: entry failures leave the player outside any room; a
// broken connection holds the player (mode "network") until polls succeed again, or for
// `give_up_ms` at most. Then, or at once when the server says the room is gone (it restarted),
// the race ends where the player is: the result dialog says why and offers Home, or, before
// the start, the lobby shows the reason. The next race starts afresh.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/play.h"
#include "net/room_client.h"

// What the result dialog shows ("race-result").
struct RaceResult {
    std::string eyebrow;      // "You win!", "You lose" or "Draw"
    std::string copy;         // the server's one-line reason
    int score_you = 0;
    int score_rival = 0;
    std::string rival_label;  // short rival name
    bool result_win = false;
    std::string primary;      // "Play again", "Home", "Starting…" or "Waiting…"
    std::string link;         // "Home", or empty for none
    bool primary_disabled = false;
};

// The race values the HUD shows; the shell copies them every frame.
struct RaceHud {
    std::string race_clock;        // "1:02", "Finished" or "Get ready"
    std::string rival_name = "Rival";
    std::string rival_left = "\u2013";  // rival's bubbles left, or an en dash without a rival
    int my_wins = 0;
    int rival_wins = 0;
    bool wins_shown = false;
};

// The app shell, as the duel controller sees it.
class DuelShell {
public:
    virtual ~DuelShell() = default;
    virtual void save_value(std::string_view key, std::string_view value) = 0;
    virtual void toast(std::string_view text) = 0;
    // A message that stays until withdrawn, replaced or tapped away (a lost connection, a refusal).
    virtual void lasting_toast(std::string_view text) { toast(text); }
    // What the lasting message said no longer holds (the connection is back).
    virtual void withdraw_toast() {}
    // Opens the "race-result" dialog, or refreshes it when it is open.
    virtual void show_race_result(const RaceResult& result) = 0;
    // racing() of the play controller may have changed.
    virtual void racing_changed() = 0;
    virtual void sync_ui() = 0;
    // A phone or tablet build that is not a debug build: only https servers are allowed there.
    virtual bool mobile_release() const = 0;
};

// The race lobby screen, as the duel controller sees it.
class DuelLobby {
public:
    virtual ~DuelLobby() = default;
    virtual bool visible() const = 0;
    virtual std::string view_name() const = 0;   // "menu", "friend", "join", "create", "search", "found"
    virtual std::string server_text() const = 0;  // the server field, as typed
    virtual void set_busy(bool busy) = 0;
    virtual void show_error(std::string_view text) = 0;  // "" clears
    // Shows the view of a room: "found" for "countdown", else "search" (quick) or "create".
    virtual void present(std::string_view status, bool quick, std::string_view code,
                         std::string_view you, std::string_view rival) = 0;
    virtual void open_menu() = 0;
    virtual void hide() = 0;
    virtual void set_countdown(std::string_view text) = 0;
};

// The field overlay's race parts: the ping readout and the rival pip with its replay.
class DuelOverlay {
public:
    virtual ~DuelOverlay() = default;
    virtual void set_ping(double ms) = 0;  // -2 hides the readout; -1 shows "–"
    virtual void set_rival_name(std::string_view name) = 0;
    virtual void set_rival(const std::optional<WireRival>& opponent) = 0;  // none: no rival
    virtual void reset_replay() = 0;
};

class VantuDuel final : public PlayDuel {
public:
    static constexpr double SHOT_COOLDOWN = 400.0;  // ms between two shots being sent
    static constexpr std::string_view ENDED = "Race ended";
    static constexpr std::string_view ENDED_UNREACHABLE =
        "The race server could not be reached for too long, so this race has ended.";
    static constexpr std::string_view ENDED_ROOM_GONE =
        "The race server no longer has this race (it may have restarted), so this race has ended.";

    VantuDuel(Scheduler& scheduler, VantuPlay& play, DuelShell& app, DuelLobby& lobby,
              DuelOverlay& overlay, std::string base_url = std::string(VantuRoomClient::LOCAL_SERVER));
    ~VantuDuel() override;
    VantuDuel(const VantuDuel&) = delete;
    VantuDuel& operator=(const VantuDuel&) = delete;

    VantuRoomClient client;
    RoomSnapshot room;            // the latest room state; without `you` outside a room
    int round_number = 0;
    bool ending = false;          // the end of this round has been announced
    double deadline = 0;          // wall ms: the race time runs out
    double countdown_at = 0;      // wall ms: the countdown ends
    bool connection_lost = false;
    bool quick = false;
    bool vs_bot = false;
    double ping = -1;             // smoothed poll round trip in ms; -1: none
    double give_up_ms = 15000;    // a connection lost this long ends the race
    RaceHud hud;

    // ---- From the shell and the screens ---------------------------------------------------
    // The home screen's race button.
    void show_lobby();
    // The lobby's requests.
    void request_create(std::string name, bool bot);
    void request_join(std::string name, std::string code);
    void request_quick(std::string name);
    // The result dialog's main button.
    void rematch();
    // Leaving: the result dialog's link, the HUD's close button, the lobby's close.
    void leave();
    // Once per frame.
    void frame();

    // ---- PlayDuel ---------------------------------------------------------------------------
    bool active() const override { return _session; }
    bool busy() const override { return _busy; }
    bool playing() const override { return status() == RoomSnapshot::PLAYING; }
    ShotReply shoot(double angle) override;
    Task<nlohmann::json> await_shot(ShotReply reply) override;
    void failed(std::string_view message) override;
    void accept(const nlohmann::json& snapshot) override;
    void swap() override;

    // The room's status, "" outside a room.
    std::string status() const;

private:
    Task<void> _enter(std::string action, std::string name, bool bot, std::string code);
    Task<void> _send_shot(ShotReply reply, double angle);
    Task<void> _send_swap();
    Task<void> _send_rematch();
    void _on_snapshot(const nlohmann::json& s);
    bool _has_room() const { return room.you.has_value(); }
    void _on_failed(const std::string& message);
    void _on_latency(double ms);
    void _paint(const RoomSnapshot& s);
    void _finish();
    // Ends the race on the player's side, for `reason`, when the server is gone.
    void _drop(std::string_view reason);
    bool _in_flight() const { return _play->projectile.has_value() || _play->resolving; }
    std::string _short_rival() const;
    double _wall() const { return _scheduler->clock().wall_ms(); }

    Scheduler* _scheduler;
    VantuPlay* _play;
    DuelShell* _app;
    DuelLobby* _lobby;
    DuelOverlay* _overlay;
    bool _session = false;
    bool _busy = false;
    double _lost_since = 0;       // wall ms when the connection was lost; 0 while it holds
    bool _told_unreachable = false;
    bool _told_lost = false;      // a lasting toast says the connection is lost
    std::string _dropped;         // why the race was ended here; empty while the server has it
    uint64_t _visit = 0;  // counts rooms entered, so a late reply never paints a later room
    TaskScope _tasks;     // last: its tasks die before what they use
};
