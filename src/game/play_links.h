#pragma once
// game/play_links: the only ways the play controller reaches the rest of the game.
//
// The controller calls the app shell, the duel controller and the sound-cue player through these
// narrow interfaces, so it runs headless against recording stand-ins in tests and tools, and the
// real shell, duel controller and ProtoAudio plug in unchanged. The shell links them right after
// creating the controller; a link left empty means "not there" (no sound, always solo). The
// controller never owns what they point at; each must outlive the controller or be unlinked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/task.h"
#include "game/navigation.h"
#include "game/save_store.h"

// Vibration: alternating on and off durations in ms, starting with "on"; one entry is one pulse.
using BuzzPattern = std::vector<int>;

// Extra entries of the "win" and "loss" dialogs.
struct ModalData {
    int stars = 1;         // win: stars earned this time
    int award = 0;         // win: coins earned
    bool new_best = false;  // win: the score is the best so far
    std::string reason;    // loss: "moves" or "danger"
};

// The pending server verdict on one race shot: the reply map of the "shot" action (a room state
// with "effects", or a record with "error").
using ShotReply = Reply<nlohmann::json>;

// The app shell, as the controller sees it.
class PlayShell {
public:
    virtual ~PlayShell() = default;

    // ---- Save file -----------------------------------------------------------------------------
    // Stores the value and writes the save file at once.
    virtual void save_value(std::string_view key, const SaveValue& value) = 0;
    // Reports the best solo score to the leaderboard when it should; does not wait.
    virtual void report_score() = 0;

    // ---- Screens ---------------------------------------------------------------------------------
    // world_art and world_name have changed: re-read them.
    virtual void world_changed() = 0;
    // Closes any open dialog; the mode stays as it is.
    virtual void close_modal() = 0;
    // Opens the win or loss dialog; the shell moves the mode to the kind.
    virtual void modal(Mode kind, const ModalData& data) = 0;
    // Refreshes the HUD from the controller's fields.
    virtual void sync_ui() = 0;
    // The race lobby covers the field (no shot may be fired).
    virtual bool lobby_open() = 0;
    // Fever started or ended: show or hide the wash.
    virtual void fever_changed() = 0;
    // The mascot's pose changed.
    virtual void kelo_changed() = 0;
    virtual void open_home() = 0;
    virtual void open_map() = 0;

    // ---- Feedback --------------------------------------------------------------------------------
    virtual void buzz(const BuzzPattern& pattern) = 0;
    // A big announcement of tier 1 to 4; unless forced it may be dropped. True when shown.
    virtual bool announce(std::string_view text, int tier, bool force) = 0;
    // A small message on the field.
    virtual void toast(std::string_view text) = 0;
};

// The shell's rule for big announcements: one that comes less than GAP_MS after the last one
// shown is dropped, not queued, unless forced (fever, board clear, the arena name). Every shell,
// and every stand-in for one, applies the same rule through this.
class AnnounceGate {
public:
    static constexpr double GAP_MS = 1500;
    // Whether an announcement at now_ms is shown; a shown one restarts the gap.
    bool admit(double now_ms, bool force) {
        if (!force && now_ms - _last_at < GAP_MS) return false;
        _last_at = now_ms;
        return true;
    }

private:
    double _last_at = -1000000000;
};

// The sound-cue player.
class PlaySounds {
public:
    virtual ~PlaySounds() = default;
    // Plays a cue with up to two arguments (cue names and arguments are the player's table).
    virtual void play(std::string_view cue, std::optional<int> a, std::optional<int> b) = 0;
};

// The duel controller, as the controller sees it.
class PlayDuel {
public:
    virtual ~PlayDuel() = default;

    // The player is in a room (what racing() reads).
    virtual bool active() const = 0;
    // A shot or swap request is under way: fire nothing.
    virtual bool busy() const = 0;
    // The room's race is running.
    virtual bool playing() const = 0;

    // Sends a shot at this angle at once; the reply arrives later.
    virtual ShotReply shoot(double angle) = 0;
    // The reply of a shot, waiting for it when it is not in yet. A null reply gives
    // the no_shot refusal of wire/errors.
    virtual Task<nlohmann::json> await_shot(ShotReply reply) = 0;
    // A shot came back with an error: show it and hold the player.
    virtual void failed(std::string_view message) = 0;
    // The controller has shown a shot's result: paint the room state of the reply.
    virtual void accept(const nlohmann::json& snapshot) = 0;
    // The player asked to swap the two colours (the server swaps).
    virtual void swap() = 0;
};
