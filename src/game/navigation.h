#pragma once
// game/navigation: what is on screen, as one small state machine.
//
// The mode says which screen the player sees and what the field does: the home screen, the
// level map, live play, one of the solo dialogs, or a state of a level or a race that the
// controllers run (the failure sequence, the board-clear rush, waiting for the race server, a
// race shot waiting for its verdict, a finished race). Everything that draws or takes input
// reads it; nothing assigns it. A part that wants another screen raises an event, and go()
// looks the event up in the one transition table below: each row names the event, the modes in
// which it may happen and the mode it leads to. An event raised in a mode its row does not
// allow is refused: go() returns false and the mode stays.
//
// Who raises what: the shell's navigation raises the screen events (home, map, the dialogs,
// resume, buying moves), the play controller the events of a level and of a race shot, the duel
// controller those of a room. The play controller holds the one Navigation of the game, since
// every reader already holds the play controller.
//
// The text form of a mode (mode_name: "home", "duel-end") is for logs, the capture tour's lines
// and the headless summary; code compares the enum.
//
// The race lobby remembers where it was opened from: lobby_opened keeps the mode it leaves, and
// lobby_left returns to it (only the lobby was visited, so the solo game is as it was).

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

enum class Mode : uint8_t {
    home,
    map,
    play,       // a level or a race round is live: aims and shots are taken
    pause,      // the solo dialogs, while open
    settings,
    customize,
    help,
    win,
    loss,
    failing,    // the failure sequence of a lost level runs
    rush,       // the board is clear; spare moves turn into points
    network,    // the lobby is shown, or the race waits for the server
    resolving,  // a race shot waits for the server's verdict
    duel_end,   // the race is over; its result is shown
};
inline constexpr int MODE_COUNT = 14;

// The text form: "home" ... "resolving", "duel-end".
std::string_view mode_name(Mode m);
// Writes the text form (logs, test messages).
std::ostream& operator<<(std::ostream& out, Mode m);
// The mode of a text form; none for a text that names no mode.
std::optional<Mode> mode_named(std::string_view name);
// m is one of the modes listed.
constexpr bool mode_in(Mode m, std::initializer_list<Mode> modes) {
    for (Mode x : modes) {
        if (x == m) return true;
    }
    return false;
}

// What happened, as the transition table knows it.
enum class NavEvent : uint8_t {
    // The shell.
    home_opened,
    map_opened,
    pause_opened,
    settings_opened,
    customize_opened,
    help_opened,
    win_opened,
    loss_opened,
    resumed,       // a dialog's main button or × took the player back to play
    moves_bought,  // five more moves after a lost level
    // The play controller.
    level_started,
    board_cleared,
    level_won,
    fail_began,
    level_lost,
    shot_sent,     // a race shot landed on the own board and waits for the server
    verdict_in,    // the server's verdict on it has been shown
    lobby_left,    // the lobby closed without a race: back where it was opened
    // The duel controller.
    lobby_opened,
    race_waiting,  // in a room, but not playing (a new round, a lost connection, a refused shot)
    race_playing,  // the room plays
    race_reconnected,
    race_over,
};
inline constexpr int NAV_EVENT_COUNT = 23;

// The event that opens a solo dialog of this kind; none for a mode that is no dialog.
std::optional<NavEvent> dialog_event(Mode kind);

class Navigation {
public:
    // A set of modes, one bit each.
    using ModeSet = uint16_t;
    static constexpr ModeSet ANY = (1u << MODE_COUNT) - 1;
    static constexpr ModeSet only(std::initializer_list<Mode> modes) {
        ModeSet set = 0;
        for (Mode m : modes) set = static_cast<ModeSet>(set | (1u << static_cast<int>(m)));
        return set;
    }

    // What a row does besides changing the mode.
    enum class Memory : uint8_t {
        none,
        keep,    // remember the mode it leaves
        recall,  // go to the remembered mode instead of `to`
    };
    struct Row {
        NavEvent event;
        ModeSet from;  // the modes the event may happen in
        Mode to;
        Memory memory = Memory::none;
    };

    // The transition table: one row per event.
    static std::span<const Row> table();
    // The row of an event.
    static const Row& row(NavEvent e);

    Mode mode() const { return _mode; }
    std::string_view name() const { return mode_name(_mode); }
    // The mode lobby_left returns to.
    Mode before_lobby() const { return _before_lobby; }
    // The event may happen now.
    bool can(NavEvent e) const;
    // Applies the event's row; false (and no change) when the row does not allow the mode.
    bool go(NavEvent e);

private:
    Mode _mode = Mode::play;
    Mode _before_lobby = Mode::play;
};
