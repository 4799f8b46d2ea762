#include "rules/trig.h"

#include <cmath>
#include <limits>

namespace {

// pi/2 in three parts whose first two have their low 20 bits clear, so k * part is exact for
// every quadrant count |k| < 2^20 and the reduced angle loses nothing to rounding there.
constexpr double PIO2_HI = 1.5707963267341256;
constexpr double PIO2_MID = 6.077100506303966e-11;
constexpr double PIO2_LO = 2.0222662487959506e-21;
constexpr double TWO_OVER_PI = 0.6366197723675814;

constexpr double inv_factorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1 / f;
}

// Taylor terms on |r| <= pi/4: the first left out (r^19 / 19!, r^20 / 20!) is below 1e-19,
// far under half a unit in the last place of any result there.
constexpr double S1 = -inv_factorial(3), S2 = inv_factorial(5), S3 = -inv_factorial(7), S4 = inv_factorial(9),
                 S5 = -inv_factorial(11), S6 = inv_factorial(13), S7 = -inv_factorial(15), S8 = inv_factorial(17);
constexpr double C2 = inv_factorial(4), C3 = -inv_factorial(6), C4 = inv_factorial(8), C5 = -inv_factorial(10),
                 C6 = inv_factorial(12), C7 = -inv_factorial(14), C8 = inv_factorial(16), C9 = -inv_factorial(18);

double sin_near(double r, double z) {
    return r + r * z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * (S6 + z * (S7 + z * S8)))))));
}

double cos_near(double z) {
    // 1 - z/2 first, then the small rest, so the value next to 1 keeps its last bits.
    const double rest = z * z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * (C6 + z * (C7 + z * (C8 + z * C9)))))));
    return (1 - 0.5 * z) + rest;
}

}  // namespace

SinCos VantuTrig::sin_cos(double angle) {
    if (!std::isfinite(angle)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    // The nearest quadrant: floor(x + 0.5) rounds the same everywhere, whatever the mode flags.
    const double k = std::floor(angle * TWO_OVER_PI + 0.5);
    const double r = ((angle - k * PIO2_HI) - k * PIO2_MID) - k * PIO2_LO;
    const double z = r * r;
    const double s = sin_near(r, z);
    const double c = cos_near(z);
    const double q = k - 4 * std::floor(k / 4);  // 0..3, also for negative k
    if (q == 0) return {s, c};
    if (q == 1) return {c, -s};
    if (q == 2) return {-s, -c};
    return {-c, s};
}
