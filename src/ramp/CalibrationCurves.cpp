#include "ramp/CalibrationCurves.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace kelvara {

std::string NumberText(double value, int digits)
{
    char text[64];
    const std::to_chars_result end =
        digits < 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6)
                   : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return std::string(text, end.ptr);
}

// exp(exponent ln base), each by its series.
double PowerOf(double base, double exponent)
{
    if (base <= 0) {
        return 0;
    }
    if (base >= 1) {
        return 1;
    }
    // base = m 2^e with m within 1/sqrt(2) to sqrt(2); a subnormal base is
    // scaled into the normal range first.
    constexpr double kSmallestNormal = 2.2250738585072014e-308;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    int e = 0;
    if (base < kSmallestNormal) {
        base *= kTwoTo64;
        e = -64;
    }
    constexpr double kSqrt2 = 1.4142135623730951;
    constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
    constexpr std::uint64_t kExponentOfOne = std::uint64_t{1023} << 52;
    const auto bits = std::bit_cast<std::uint64_t>(base);
    e += static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & kMantissa) | kExponentOfOne);
    if (m > kSqrt2) {
        m /= 2;
        ++e;
    }
    // ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1) / (m + 1),
    // |s| < 0.172: 20 terms reach 10^-31.
    const double s = (m - 1) / (m + 1);
    double sum = 0;
    double odd = s;
    for (int k = 1; k < 40; k += 2) {
        sum += odd / k;
        odd *= s * s;
    }
    // ln 2 in two parts, so that n ln 2 is exact in the high part (Cody and Waite).
    constexpr double kLn2High = 6.93147180369123816490e-01;
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    const double y = exponent * (2 * sum + e * kLn2High + e * kLn2Low);
    // exp y = 2^n exp r, n the integer nearest y / ln 2, |r| <= ln 2 / 2; y < 0.
    constexpr double kLn2 = 0.6931471805599453;
    if (y < -1022 * kLn2) {
        return 0;  // below the smallest normal number, and far below a step
    }
    const int n = static_cast<int>(y / kLn2 - 0.5);
    const double r = (y - n * kLn2High) - n * kLn2Low;
    double exp = 1;
    double term = 1;
    for (int k = 1; k <= 24; ++k) {
        term *= r / k;
        exp += term;
    }
    return exp * std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
}

// The truncation and the difference are exact for these magnitudes.
long RoundedToNearest(double value)
{
    const auto whole = static_cast<long>(value);
    const double rest = value - static_cast<double>(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

std::uint16_t EntryOf(double level)
{
    if (!(level > 0)) {
        return 0;
    }
    if (level >= 1) {
        return 65535;
    }
    return static_cast<std::uint16_t>(RoundedToNearest(level * 65535));
}

}  // namespace kelvara
