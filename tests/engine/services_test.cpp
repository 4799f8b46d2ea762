// The process-wide services: installation, the seeded random source, the clocks and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/engine.h"
#include "engine/sim_engine.h"
#include "rules/solo_rules.h"

namespace {

// Checks the services reached through the engine's free functions, both with a SimulatedEngine
// installed and with whatever was there before it. The simulated engine swaps its own clock,
// scheduler, random source and log in for as long as it lives, so scope decides which services a
// call reaches. The remaining tests cover seeded random numbers, the capped log and stepping
// frames until a condition holds.
TEST(EngineServices, SimulatedEngineInstallsItsServicesAndRestoresThePrevious) {
    // Kept for comparison once the inner scope has ended and the simulated engine has put these
    // back.
    const engine::Services before = engine::installed();
    {
        SimulatedEngine sim(7);
        EXPECT_EQ(&engine::clock(), &sim.clock());
        EXPECT_EQ(&engine::scheduler(), &sim.scheduler());
        EXPECT_EQ(&engine::random(), &sim.random());
        EXPECT_EQ(&engine::log(), &sim.log());
        EXPECT_EQ(engine::now_ms(), SimulatedClock::START_MS);
        sim.advance(250);
        EXPECT_EQ(engine::now_ms(), SimulatedClock::START_MS + 250);
        EXPECT_EQ(engine::wall_ms(), SimulatedClock::START_WALL_MS + 250);
        sim.clock().advance(-100);  // never backwards
        EXPECT_EQ(engine::now_ms(), SimulatedClock::START_MS + 250);
    }
    const engine::Services after = engine::installed();
    EXPECT_EQ(after.clock, before.clock);
    EXPECT_EQ(after.scheduler, before.scheduler);
    // The machine's clock starts well above zero and moves forward.
    const double a = engine::now_ms();
    EXPECT_GE(a, SystemClock::START_MS);
    EXPECT_GE(engine::now_ms(), a);
    EXPECT_GT(engine::wall_ms(), 1.6e12);
}

TEST(EngineServices, SeededRandomRepeatsAndStaysInRange) {
    EngineRandom a(42), b(42), c(43);
    bool differs = false;
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        differs |= x != c.next();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        const uint32_t k = a.below(5);
        // b must make the same draws as a in each round, or the two sequences would drift apart
        // and the equality above would fail in the next round.
        b.below(5);
        ASSERT_LT(k, 5u);
        seen.insert(k);
        ASSERT_LT(a.next_int(3), 3);
        b.next_int(3);
    }
    EXPECT_TRUE(differs);
    // All of 0 to 4 turned up, so below(5) reaches both ends of its range.
    EXPECT_EQ(seen.size(), 5u);
    // An empty range gives 0 instead of failing, the same answer as a range of one.
    EXPECT_EQ(a.below(0), 0u);
    EXPECT_EQ(a.below(1), 0u);
    // Seeding again discards all the state left by the draws above, so a continues exactly like a
    // new source.
    a.seed(42);
    EngineRandom fresh(42);
    EXPECT_EQ(a.next_u64(), fresh.next_u64());
}

TEST(EngineServices, ErrorLogKeepsLinesAndReceivesTheRulesReports) {
    SimulatedEngine sim;
    engine::log_error("first");
    // An unknown power-up kind is reported by the rules through the hook.
    VantuSolo::apply_powerup("laser", {}, FieldSpot::cell(0, 0));
    EXPECT_EQ(sim.log().lines(), (std::vector<std::string>{"first", "Unknown power-up: laser"}));
    EXPECT_TRUE(sim.log().contains("laser"));
    sim.log().clear();
    EXPECT_TRUE(sim.log().lines().empty());

    ErrorLog bounded(false);
    for (size_t i = 0; i < ErrorLog::MAX_LINES + 5; ++i) bounded.write(std::to_string(i));
    const auto lines = bounded.lines();
    ASSERT_EQ(lines.size(), ErrorLog::MAX_LINES);
    // MAX_LINES + 5 numbered lines were written from 0, so the oldest five, 0 to 4, were dropped.
    EXPECT_EQ(lines.front(), "5");
}

TEST(EngineServices, RunUntilStopsWhenDoneOrAtTheLimit) {
    SimulatedEngine sim;
    int frames = 0;
    // The limit and step are in milliseconds, while the callback gets seconds: a step of 16
    // arrives as 0.016. The condition holds after the third frame, long before the limit.
    EXPECT_TRUE(sim.run_until([&] { return frames == 3; }, 1000, 16, [&](double dt) {
        EXPECT_DOUBLE_EQ(dt, 0.016);
        ++frames;
    }));
    const double t = sim.now();
    EXPECT_FALSE(sim.run_until([] { return false; }, 100, 16));
    // Steps of 16 ms do not meet 100 exactly; the seventh brings 112, so the check allows an
    // overshoot.
    EXPECT_GE(sim.now(), t + 100);
}

}  // namespace
