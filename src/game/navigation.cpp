// game/navigation: the transition table and the text forms of the modes.
#include "game/navigation.h"

#include <array>
#include <ostream>

namespace {

using Row = Navigation::Row;
using Memory = Navigation::Memory;
constexpr Navigation::ModeSet ANY = Navigation::ANY;

constexpr std::array<std::string_view, MODE_COUNT> NAMES{
    "home", "map",  "play",    "pause", "settings", "customize", "help",
    "win",  "loss", "failing", "rush",  "network",  "resolving", "duel-end",
};

// Every way the mode changes. Most events may happen in any mode: a level starts afresh from
// wherever it is started, a dialog opens over whatever it covers. The rows with a narrower
// "from" are the guards of the rules themselves.
constexpr std::array<Row, NAV_EVENT_COUNT> TABLE{{
    // The shell's screens and dialogs.
    {NavEvent::home_opened, ANY, Mode::home},
    {NavEvent::map_opened, ANY, Mode::map},
    {NavEvent::pause_opened, ANY, Mode::pause},
    {NavEvent::settings_opened, ANY, Mode::settings},
    {NavEvent::customize_opened, ANY, Mode::customize},
    {NavEvent::help_opened, ANY, Mode::help},
    {NavEvent::win_opened, ANY, Mode::win},
    {NavEvent::loss_opened, ANY, Mode::loss},
    {NavEvent::resumed, ANY, Mode::play},
    // More moves are sold only for the level just lost.
    {NavEvent::moves_bought, Navigation::only({Mode::loss}), Mode::play},
    // A level.
    {NavEvent::level_started, ANY, Mode::play},
    {NavEvent::board_cleared, ANY, Mode::rush},
    {NavEvent::level_won, ANY, Mode::win},
    {NavEvent::fail_began, ANY, Mode::failing},
    {NavEvent::level_lost, ANY, Mode::loss},
    // A race shot.
    {NavEvent::shot_sent, ANY, Mode::resolving},
    {NavEvent::verdict_in, ANY, Mode::play},
    // The lobby and the room.
    {NavEvent::lobby_left, ANY, Mode::play, Memory::recall},
    {NavEvent::lobby_opened, ANY, Mode::network, Memory::keep},
    {NavEvent::race_waiting, ANY, Mode::network},
    // A playing room frees a player who waited for it, and no one else: a shot waiting for
    // its verdict, or a finished round, stay as they are.
    {NavEvent::race_playing, Navigation::only({Mode::network}), Mode::play},
    {NavEvent::race_reconnected, ANY, Mode::play},
    {NavEvent::race_over, ANY, Mode::duel_end},
}};

// Each event has its row at its own index.
constexpr bool rows_in_order() {
    for (size_t i = 0; i < TABLE.size(); ++i) {
        if (static_cast<size_t>(TABLE[i].event) != i) return false;
    }
    return true;
}
static_assert(rows_in_order(), "one row per event, in the order of NavEvent");

}  // namespace

std::string_view mode_name(Mode m) { return NAMES[static_cast<size_t>(m)]; }

std::ostream& operator<<(std::ostream& out, Mode m) { return out << mode_name(m); }

std::optional<Mode> mode_named(std::string_view name) {
    for (size_t i = 0; i < NAMES.size(); ++i) {
        if (NAMES[i] == name) return static_cast<Mode>(i);
    }
    return std::nullopt;
}

std::optional<NavEvent> dialog_event(Mode kind) {
    switch (kind) {
        case Mode::pause: return NavEvent::pause_opened;
        case Mode::settings: return NavEvent::settings_opened;
        case Mode::customize: return NavEvent::customize_opened;
        case Mode::help: return NavEvent::help_opened;
        case Mode::win: return NavEvent::win_opened;
        case Mode::loss: return NavEvent::loss_opened;
        default: return std::nullopt;
    }
}

std::span<const Row> Navigation::table() { return TABLE; }

const Row& Navigation::row(NavEvent e) { return TABLE[static_cast<size_t>(e)]; }

bool Navigation::can(NavEvent e) const {
    return (row(e).from & (1u << static_cast<int>(_mode))) != 0;
}

bool Navigation::go(NavEvent e) {
    if (!can(e)) return false;
    const Row& r = row(e);
    if (r.memory == Memory::keep) _before_lobby = _mode;
    _mode = r.memory == Memory::recall ? _before_lobby : r.to;
    return true;
}
