// The navigation state machine: every event from every mode, against the screen graph as the
// game's screens and controllers use it, and the text forms of the modes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/navigation.h"
#include "game/play.h"

namespace {

// Drives Navigation through its events and compares the mode it lands in with tables written out
// by hand, so a changed transition has to be changed here too. standing_in() supplies the starting
// point: it takes a new Navigation, which begins in play, to the wanted mode by one event. The
// tests then raise further events from there and check both the answer of go() and the mode left
// behind. The order of this list matters as well, because the text form test pairs it with its
// names by index.
constexpr Mode ALL_MODES[] = {Mode::home,     Mode::map,  Mode::play,    Mode::pause,     Mode::settings,
                              Mode::customize, Mode::help, Mode::win,     Mode::loss,      Mode::failing,
                              Mode::rush,     Mode::network, Mode::resolving, Mode::duel_end};

// A navigation standing in mode m, reached through the events the game raises.
Navigation standing_in(Mode m) {
    // A mode added to ALL_MODES needs a row here, or the check at the end of the helper fails.
    // Network is entered by race_waiting, which leaves alone the return mode that lobby_opened
    // records.
    static constexpr struct {
        Mode mode;
        NavEvent by;
    } WAYS[] = {
        {Mode::home, NavEvent::home_opened},         {Mode::map, NavEvent::map_opened},
        {Mode::play, NavEvent::level_started},       {Mode::pause, NavEvent::pause_opened},
        {Mode::settings, NavEvent::settings_opened}, {Mode::customize, NavEvent::customize_opened},
        {Mode::help, NavEvent::help_opened},         {Mode::win, NavEvent::level_won},
        {Mode::loss, NavEvent::level_lost},          {Mode::failing, NavEvent::fail_began},
        {Mode::rush, NavEvent::board_cleared},       {Mode::network, NavEvent::race_waiting},
        {Mode::resolving, NavEvent::shot_sent},      {Mode::duel_end, NavEvent::race_over},
    };
    Navigation nav;
    for (const auto& w : WAYS) {
        if (w.mode == m) {
            EXPECT_TRUE(nav.go(w.by)) << m;
        }
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a Navigation.
    EXPECT_EQ(nav.mode(), m);
    return nav;
}

TEST(Navigation, EveryEventFromEveryModeLeadsWhereTheScreensGo) {
    struct Case {
        NavEvent event;
        std::optional<Mode> only_from;  // none: the event may happen in any mode
        Mode to;
    } const cases[] = {
        {NavEvent::home_opened, {}, Mode::home},
        {NavEvent::map_opened, {}, Mode::map},
        {NavEvent::pause_opened, {}, Mode::pause},
        {NavEvent::settings_opened, {}, Mode::settings},
        {NavEvent::customize_opened, {}, Mode::customize},
        {NavEvent::help_opened, {}, Mode::help},
        {NavEvent::win_opened, {}, Mode::win},
        {NavEvent::loss_opened, {}, Mode::loss},
        {NavEvent::resumed, {}, Mode::play},
        {NavEvent::moves_bought, Mode::loss, Mode::play},
        {NavEvent::level_started, {}, Mode::play},
        {NavEvent::board_cleared, {}, Mode::rush},
        {NavEvent::level_won, {}, Mode::win},
        {NavEvent::fail_began, {}, Mode::failing},
        {NavEvent::level_lost, {}, Mode::loss},
        {NavEvent::shot_sent, {}, Mode::resolving},
        {NavEvent::verdict_in, {}, Mode::play},
        {NavEvent::lobby_opened, {}, Mode::network},
        {NavEvent::race_waiting, {}, Mode::network},
        {NavEvent::race_playing, Mode::network, Mode::play},
        {NavEvent::race_reconnected, {}, Mode::play},
        {NavEvent::race_over, {}, Mode::duel_end},
    };
    std::set<NavEvent> covered{NavEvent::lobby_left};  // its own test below
    for (const Case& c : cases) {
        covered.insert(c.event);
        for (const Mode from : ALL_MODES) {
            // A new navigation for each pair, since an accepted event moves it and would spoil the
            // next starting mode.
            Navigation nav = standing_in(from);
            // For example moves_bought is allowed from loss and refused from the other 13 modes,
            // play included.
            const bool allowed = !c.only_from || *c.only_from == from;
            // can() has to be asked before go(): once moves_bought has led from loss to play, the
            // same question would be answered with no.
            EXPECT_EQ(nav.can(c.event), allowed) << int(c.event) << " from " << from;
            EXPECT_EQ(nav.go(c.event), allowed) << int(c.event) << " from " << from;
            // A refused event leaves the mode as it was.
            EXPECT_EQ(nav.mode(), allowed ? c.to : from) << int(c.event) << " from " << from;
        }
    }
    // The set counts an event once however many cases name it: the 22 events above and lobby_left
    // make 23, so an event added to the enum without a case makes the sizes differ.
    EXPECT_EQ(covered.size(), size_t(NAV_EVENT_COUNT)) << "an event without a case";
    EXPECT_EQ(Navigation::table().size(), size_t(NAV_EVENT_COUNT));
}

TEST(Navigation, TheLobbyReturnsWhereItWasOpenedFrom) {
    for (const Mode from : ALL_MODES) {
        Navigation nav = standing_in(from);
        ASSERT_TRUE(nav.go(NavEvent::lobby_opened));
        EXPECT_EQ(nav.mode(), Mode::network);
        // Waiting in a room on the way does not change where the lobby returns to.
        nav.go(NavEvent::race_waiting);
        // The return mode is network itself when the lobby was opened from there, so lobby_left
        // may leave the mode unchanged and still has to be accepted.
        ASSERT_TRUE(nav.go(NavEvent::lobby_left));
        EXPECT_EQ(nav.mode(), from);
    }
    // Never opened: back to play.
    Navigation fresh = standing_in(Mode::home);
    // Home was reached without lobby_opened, so there is no return mode to use. Starting from home
    // rather than play lets the next check tell the fallback from an event that was refused.
    fresh.go(NavEvent::lobby_left);
    EXPECT_EQ(fresh.mode(), Mode::play);
}

TEST(Navigation, DialogKindsOpenByTheirOwnEvent) {
    for (const Mode kind : ALL_MODES) {
        const std::optional<NavEvent> e = dialog_event(kind);
        const bool dialog = kind == Mode::pause || kind == Mode::settings || kind == Mode::customize ||
                            kind == Mode::help || kind == Mode::win || kind == Mode::loss;
        // Must be fatal: it ties the presence of an event to the six dialog kinds, so that the
        // skip below passes over non-dialog modes only.
        ASSERT_EQ(e.has_value(), dialog) << kind;
        if (!e) continue;
        // Home is not a dialog, so ending in kind proves that the event moved the navigation.
        Navigation nav = standing_in(Mode::home);
        EXPECT_TRUE(nav.go(*e));
        EXPECT_EQ(nav.mode(), kind);
    }
}

TEST(Navigation, TextFormsAreTheModesNames) {
    const std::vector<std::string> names{"home", "map",  "play",    "pause", "settings", "customize", "help",
                                         "win",  "loss", "failing", "rush",  "network",  "resolving", "duel-end"};
    // Stops the test before the loop could index past the end of ALL_MODES.
    ASSERT_EQ(names.size(), std::size(ALL_MODES));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(mode_name(ALL_MODES[i]), names[i]);
        // The lookup gives an optional, and an empty one compares unequal to a mode, so an unknown
        // name fails here without being dereferenced.
        EXPECT_EQ(mode_named(names[i]), ALL_MODES[i]);
    }
    EXPECT_FALSE(mode_named("race-result"));
    EXPECT_FALSE(mode_named(""));
    // The text form has a hyphen, duel-end; the enumerator's spelling with an underscore is not
    // accepted as a second form.
    EXPECT_FALSE(mode_named("duel_end"));
    // A fresh game stands in play.
    EXPECT_EQ(Navigation().mode(), Mode::play);
    // The controller must start in the same mode as a bare Navigation.
    EXPECT_EQ(VantuPlay().mode(), Mode::play);
}

}  // namespace
