// The seeded generator must match its reference values bit for bit on every machine.
#include <gtest/gtest.h>

#include <cmath>

#include "rules/rng.h"

TEST(Rng, ReferenceValues) {
    VantuRng one(1);
    EXPECT_DOUBLE_EQ(one.next(), 0.6270739405881613);
    EXPECT_DOUBLE_EQ(one.next(), 0.002735721180215478);
    EXPECT_DOUBLE_EQ(one.next(), 0.5274470399599522);

    VantuRng answer(42);
    const int expected[] = {6, 4, 8, 6, 1, 5, 2, 6};
    for (int value : expected) EXPECT_EQ(answer.next_int(10), value);
}

TEST(Rng, SeedsKeepTheirLow32Bits) {
    const int64_t pairs[][2] = {
        {7, 7 + (int64_t{1} << 32)}, {-1, 4294967295}, {0, int64_t{5} << 32}, {-42, 4294967254},
    };
    for (const auto& p : pairs) {
        VantuRng a(p[0]);
        VantuRng b(p[1]);
        EXPECT_EQ(a.state(), b.state());
        for (int i = 0; i < 50; ++i) ASSERT_EQ(a.next(), b.next()) << p[0] << " vs " << p[1];
    }
}

TEST(Rng, StaysInRange) {
    VantuRng rng(123456789);
    for (int i = 0; i < 100000; ++i) {
        const double v = rng.next();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        ASSERT_GE(rng.state(), 0);
        ASSERT_LE(rng.state(), VantuRng::MASK);
    }
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rng.next_int(1), 0);
    // Limits that make no sense give 0 and never trap.
    EXPECT_EQ(rng.next_int(0), 0);
    EXPECT_EQ(rng.next_int(-5), 0);
    EXPECT_EQ(rng.next_int(INT32_MIN), 0);
    for (int i = 0; i < 1000; ++i) ASSERT_LT(rng.next_int(INT32_MAX), INT32_MAX);

    // Every call draws once, even when the answer is fixed, so sequences stay in step.
    VantuRng a(77);
    VantuRng b(77);
    a.next_int(1);
    a.next_int(0);
    b.next();
    b.next();
    EXPECT_EQ(a, b);
}

// A source that breaks its promise of [0, 1) must not make next_int leave its range.
class StrayRandom final : public VantuRandom {
public:
    explicit StrayRandom(double value) : _value(value) {}
    double next() override { return _value; }

private:
    double _value;
};

TEST(Rng, NextIntHoldsAStraySourceInRange) {
    struct Case { double draw; int expected; };
    const Case cases[] = {{1.0, 9}, {7.5, 9}, {-0.5, 0}, {std::nan(""), 0}, {1e300, 9}, {0.55, 5}};
    for (const Case& k : cases) {
        StrayRandom stray(k.draw);
        EXPECT_EQ(stray.next_int(10), k.expected) << "draw " << k.draw;
    }
}

TEST(Rng, NextIntConsumesOneDraw) {
    // Interleaving matters: the same calls in the same order give the same results.
    VantuRng a(99);
    VantuRng b(99);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.next_int(7), static_cast<int>(b.next() * 7));
        EXPECT_EQ(a.next(), b.next());
    }
    EXPECT_EQ(a, b);
}

TEST(Rng, CopiesContinueIdentically) {
    VantuRng a(2024);
    a.next();
    VantuRng b = a;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
}
