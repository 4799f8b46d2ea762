// The controller's state helpers: saved progress, shot colours, the world look, formats.
#include <set>

#include "play_fixture.h"

namespace {

class State : public PlayTest {};

// Any value that is missing or of the wrong type falls back to its default: launcher 3, level 1
// unlocked, no coins, launchers 0 to 3 owned.
TEST_F(State, LoadSaveReadsLenientlyAndKeepsTheDefaults) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, SaveValue>> saved;
        // Numbers out of range are pulled to the nearest bound: a saved 9 becomes 6 and -3 becomes
        // 0. The text "5" is not converted, so the default 3 stays.
        int shooter;
        int unlocked;
        int64_t coins;
        // The defaults come first, then bought launchers in saved order. From {6, 2, 9, 4, -1, 6}
        // only 6 and 4 are added: 2 is a default, 9 and -1 are outside the table, and the last 6
        // is a repeat.
        std::vector<int> owned;
    } cases[] = {
        {"nothing saved", {}, 3, 1, 0, {0, 1, 2, 3}},
        {"out of range",
         {{"qv-shooter", int64_t{9}}, {"qv-unlocked", int64_t{0}}, {"qv-coins", int64_t{-40}}},
         6, 1, 0, {0, 1, 2, 3}},
        {"bought launchers, in order, past the table ignored",
         {{"qv-shooters-owned", SaveList{6, 2, 9, 4, -1, 6}}, {"qv-shooter", int64_t{-3}}},
         0, 1, 0, {0, 1, 2, 3, 6, 4}},
        {"wrong types give the defaults",
         {{"qv-shooter", std::string("5")}, {"qv-coins", SaveList{1}}, {"qv-unlocked", int64_t{14}}},
         3, 14, 0, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // A new controller for each case, so an expected default cannot be a value left by the
        // case before.
        VantuPlay fresh;
        MemorySaveStore store;
        for (const auto& [key, value] : c.saved) store.store_value(key, value);
        fresh.load_save(store);
        EXPECT_EQ(fresh.shooter_ix, c.shooter) << c.what;
        EXPECT_EQ(fresh.unlocked, c.unlocked) << c.what;
        EXPECT_EQ(fresh.coins, c.coins) << c.what;
        EXPECT_EQ(fresh.owned_shooters, c.owned) << c.what;
    }
    MemorySaveStore store;
    store.store_value("qv-stars", SaveMap{{"1", 3}, {"2", 1}});
    // Unlike the other keys here, this one has no "qv-" prefix; under another name a stored best
    // score would go unread.
    store.store_value("lumbrel-best", int64_t{5000});
    store.store_value("qv-coins", int64_t{120});
    play.load_save(store);
    EXPECT_EQ(play.level_stars, (std::map<std::string, int>{{"1", 3}, {"2", 1}}));
    EXPECT_EQ(play.best, 5000);
    EXPECT_EQ(play.coins, 120);
    // What save() writes, load_save() reads back.
    play.save();
    VantuPlay again;
    // The values were loaded from the local store, so finding them in the shell's store proves
    // that save() wrote them.
    again.load_save(shell.store);
    EXPECT_EQ(again.level_stars, play.level_stars);
    EXPECT_EQ(again.best, 5000);
    EXPECT_EQ(again.coins, 120);
}

TEST_F(State, ShotColoursComeFromTheBoardStonesExcludedIceIncluded) {
    // Both 5s are stones, at (0, 0) and (0, 1), which leaves only the 4s to give a shot colour.
    start_board(solo_board("5544", {{0, 0}, {0, 1}}), 20);
    EXPECT_EQ(play.palette(), std::vector<int>{4});
    start_board(solo_board("554", {{0, 0}, {0, 1}}, {{0, 2}}), 20);
    EXPECT_EQ(play.palette(), std::vector<int>{4});  // ice counts
    // With nothing but stones the palette is empty, and available() falls back to three colours so
    // that pick() still has something to draw.
    start_board(solo_board("55", {{0, 0}, {0, 1}}), 20);
    EXPECT_TRUE(play.palette().empty());
    EXPECT_EQ(play.available(), (std::vector<int>{0, 1, 2}));
    std::set<int> drawn;
    for (int i = 0; i < 200; ++i) drawn.insert(play.pick());
    EXPECT_EQ(drawn, (std::set<int>{0, 1, 2}));
    // A real level start draws its colours from the board it built.
    play.level = 20;
    play.start();
    const std::vector<int> colours = play.palette();
    // Both colours must be on the new board, so start() has to build the board before it draws
    // them.
    EXPECT_NE(std::find(colours.begin(), colours.end(), play.current), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), play.next_colour), colours.end());
}

TEST_F(State, ApplyWorldReportsAChangeOfWorldOnly) {
    play.level = 1;
    // The result is not checked here: this call only sets the world that the next ones are
    // compared with.
    play.apply_world();
    play.level = 2;
    EXPECT_FALSE(play.apply_world());
    play.level = 15;
    EXPECT_FALSE(play.apply_world());
    // Levels 15 and 16 lie on either side of a world's edge, so an edge moved by one level fails
    // here.
    play.level = 16;
    EXPECT_TRUE(play.apply_world());
    EXPECT_EQ(play.world_name, "Moonlit Garden");
    EXPECT_TRUE(play.night);
    play.level = 40;
    play.apply_world();
    EXPECT_EQ(play.world_art, "fp");
    // The night flag must be cleared on leaving a night world, not just set on entering one.
    EXPECT_FALSE(play.night);
}

TEST_F(State, LevelStartResetsTheLevelButKeepsTheProgress) {
    play.coins = 300;
    play.unlocked = 9;
    play.score = 1234;
    play.level_start_score = 1000;
    // Set to something other than zero so that the reset shows.
    play.combo = play.misses = play.ceil_rows = 3;
    play.particles.push_back({});
    play.rockets.push_back({});
    play.selected_booster = "bomb";
    play.level = 9;
    const int rev = play.board_rev;
    play.start();
    EXPECT_EQ(play.board_rev, rev + 1);
    EXPECT_EQ(play.initial, static_cast<int>(play.board.size()));
    EXPECT_EQ(play.moves_left, VantuSolo::solo_level(9, sim.random()).moves);
    EXPECT_EQ(play.combo + play.misses + play.ceil_rows, 0);
    EXPECT_TRUE(play.particles.empty());
    EXPECT_TRUE(play.rockets.empty());
    EXPECT_EQ(play.selected_booster, "");
    EXPECT_EQ(play.coins, 300);
    EXPECT_EQ(play.unlocked, 9);
    // The running score carries over as it is; it does not fall back to level_start_score.
    EXPECT_EQ(play.score, 1234);
    EXPECT_EQ(play.mode(), Mode::play);
    EXPECT_EQ(play.ceil_every, 2);
    // The shell hears: world, dialog closed, HUD.
    EXPECT_EQ(shell.calls.back(), "sync_ui");
}

TEST_F(State, PurchasesAndTheMarkerKeepTheirBounds) {
    play.coins = 850;
    EXPECT_FALSE(play.spend_coins(900));  // short: nothing changes
    EXPECT_EQ(play.coins, 850);
    // Spending the exact balance is allowed and leaves zero.
    EXPECT_TRUE(play.spend_coins(850));
    EXPECT_EQ(play.coins, 0);
    play.own_shooter(5);
    play.own_shooter(5);  // owned once
    play.own_shooter(2);  // already among the defaults
    EXPECT_EQ(play.owned_shooters, (std::vector<int>{0, 1, 2, 3, 5}));

    // The marker moves on after a win, never past what is unlocked.
    play.level = 7, play.unlocked = 8, play.score = 4200;
    play.move_marker_on();
    EXPECT_EQ(play.level, 8);
    EXPECT_EQ(play.level_start_score, 4200);
    // Level and unlocked are now both 8, so a repeated call changes nothing.
    play.move_marker_on();
    EXPECT_EQ(play.level, 8);
    play.advance_level();  // "Next" goes on even past the unlocked level
    EXPECT_EQ(play.level, 9);

    play.hide_board = true, play.moves_left = 0;
    // Adding moves also brings the hidden board back; otherwise the player would have moves but no
    // board to see.
    play.add_moves(5);
    EXPECT_EQ(play.moves_left, 5);
    EXPECT_FALSE(play.hide_board);

    // The arrow keys turn the aim only as far as the allowed aims go.
    play.aim_angle(-1.0);
    // A turn far larger than the range must stop exactly on the bound, and the turn back on the
    // opposite one.
    play.turn_aim(10);
    EXPECT_DOUBLE_EQ(play.angle, VantuPlay::AIM_MAX);
    play.turn_aim(-10);
    EXPECT_DOUBLE_EQ(play.angle, VantuPlay::AIM_MIN);
}

TEST(PlayFormat, NumbersAreGroupedInThrees) {
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},     {1000, "1,000"},
                 {12345, "12,345"},  {1234567, "1,234,567"}, {-1234, "-1,234"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"}};
    // INT64_MIN is the hard case: its magnitude does not fit in an int64_t, so negating the number
    // before grouping its digits would overflow.
    for (const auto& c : cases) EXPECT_EQ(VantuPlay::_fmt(c.n), c.text);
    EXPECT_DOUBLE_EQ(VantuPlay::back_out(1), 1);
    // Compared with a tolerance, as rounding may leave a tiny remainder instead of an exact zero.
    EXPECT_NEAR(VantuPlay::back_out(0), 0, 1e-12);
    EXPECT_GT(VantuPlay::back_out(0.8), 1);  // overshoots before settling
}

}  // namespace
