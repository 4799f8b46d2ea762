// The rules' own sine and cosine: close to the true values, exact where it matters, and pinned
// bit for bit (the web build runs the same table and must print the same hash).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "rules/race_hash.h"
#include "rules/trig.h"

namespace {

// Distance in units in the last place between two doubles of the same sign.
int64_t ulps(double a, double b) {
    if (a == b) return 0;
    const auto ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b);
    if ((ia < 0) != (ib < 0)) return std::abs(ia & INT64_MAX) + std::abs(ib & INT64_MAX);
    return std::abs(ia - ib);
}

// Within max_ulps of the C library's value, or within an absolute 1e-17 next to a zero (where
// one unit is tiny and the reduction's own rounding dominates).
void expect_close(double got, double want, int64_t max_ulps, double angle, const char* what) {
    if (std::abs(want) < 1e-6) {
        EXPECT_NEAR(got, want, 1e-17) << what << "(" << angle << ")";
    } else {
        EXPECT_LE(ulps(got, want), max_ulps) << what << "(" << angle << ") = " << got << ", want " << want;
    }
}

}  // namespace

TEST(Trig, WithinTwoUnitsInTheLastPlaceOverTheAimsAndFarBeyond) {
    constexpr double PI = std::numbers::pi;
    const struct {
        double from, to;
        int steps;
    } ranges[] = {{-PI, 0, 200000}, {-PI + 0.14, -0.14, 1000}, {-20, 20, 100000}, {-1e6, 1e6, 20000}};
    for (const auto& r : ranges) {
        for (int i = 0; i <= r.steps; ++i) {
            const double a = r.from + (r.to - r.from) * i / r.steps;
            const SinCos sc = VantuTrig::sin_cos(a);
            expect_close(sc.sin, std::sin(a), 2, a, "sin");
            expect_close(sc.cos, std::cos(a), 2, a, "cos");
            if (testing::Test::HasFailure()) return;  // one report is enough
        }
    }
}

TEST(Trig, ExactPointsAndNonFiniteAngles) {
    const SinCos zero = VantuTrig::sin_cos(0.0);
    EXPECT_EQ(zero.sin, 0.0);
    EXPECT_EQ(zero.cos, 1.0);
    const SinCos up = VantuTrig::sin_cos(-std::numbers::pi / 2);
    EXPECT_EQ(up.sin, -1.0);
    EXPECT_NEAR(up.cos, 0.0, 1e-16);
    const SinCos tiny = VantuTrig::sin_cos(1e-300);
    EXPECT_EQ(tiny.sin, 1e-300);
    EXPECT_EQ(tiny.cos, 1.0);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        const SinCos sc = VantuTrig::sin_cos(bad);
        EXPECT_TRUE(std::isnan(sc.sin) && std::isnan(sc.cos)) << bad;
    }
}

TEST(Trig, TableOverTheAimRangeIsPinned) {
    EXPECT_EQ(race_hash::trig_hash(), race_hash::trig_hash());
    EXPECT_EQ(race_hash::trig_hash(), 0xd65d8fb7dd392dd0ull) << std::hex << race_hash::trig_hash();
}
