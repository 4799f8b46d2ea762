#pragma once
// server/bot: how the practice bot chooses its shots.
//
// The room store owns the bot's seat and its BotMind (what it is doing between shots) and asks
// this module three things: which shot to take on a board (choose), how long to pause before
// the next one (pause_ms), and how its visible aim moves meanwhile (aim_toward, drift_target).
// The bot plays by the same race rules as a person: it tries candidate angles with
// VantuRace::predict, values each outcome, and then, like a person, is sometimes a little off
// (angle noise) or takes a worse shot than its best. The three strengths differ in how many
// angles they try, whether they think of swapping, how often they blunder and how steady their
// hand is. Everything is pure apart from the random generator passed in.

#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>

#include "rules/race.h"

enum class BotStrength : uint8_t { easy, medium, hard };

bool parse_bot_strength(std::string_view text, BotStrength& out);
std::string_view bot_strength_name(BotStrength strength);

struct BotPlan {
    double angle = -std::numbers::pi / 2;
    bool swap = false;  // swap current and next before firing
};

// The bot's state between two shots; kept in the room beside the bot's seat.
struct BotMind {
    int64_t next_shot_at = 0;  // 0: nothing scheduled yet this round
    int64_t plan_at = 0;       // when it settles on the next shot and turns its aim to it
    bool planned = false;
    BotPlan plan;
    int planned_landed = 0;    // garbage landings seen when planning; a new one means re-plan
    double aim_target = -std::numbers::pi / 2;
    int64_t aim_at = 0;        // when the shown aim was last moved
    bool plan_wanted = false;  // queued for a plan; the store works plans out within a budget
};

class RaceBot {
public:
    // The name the rival sees (its first word is what the game's HUD shows).
    static std::string_view name_for(BotStrength strength);

    // The shot the bot means to take on this board, before the noise of its hand.
    static BotPlan choose(const RacerState& state, BotStrength strength, std::mt19937_64& rng);

    // The planned angle as the bot's hand actually fires it: a little off, always allowed.
    static double with_noise(double angle, BotStrength strength, std::mt19937_64& rng);

    // Pause between shots, within [min_ms, max_ms]; stronger bots sit in the quicker part.
    static int64_t pause_ms(BotStrength strength, int64_t min_ms, int64_t max_ms, std::mt19937_64& rng);

    // The shown aim after dt_ms of turning toward target at a person's pace.
    static double aim_toward(double aim, double target, int64_t dt_ms);

    // Where an idle aim wanders next while the bot has not yet picked its shot.
    static double drift_target(double aim, std::mt19937_64& rng);

    // How good an outcome is for the bot (higher is better); exposed for the tests.
    static double value_of(const RaceShot& shot, const RacerState& state);
};
