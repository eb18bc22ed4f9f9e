// The arithmetic of curves and profiles, which the tool does without libm,
// against libm's pow and lround: the formula-type vcgt tag's power curve over
// the whole range of gammas an s15Fixed16 number gives and the levels it
// spans, the powers of the sRGB curve and beyond, and the rounding.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/CalibrationFixtures.h"
#include "ramp/CalibrationCurves.h"
#include "ramp/VcgtTag.h"

namespace kelvara::fake {

namespace {

using Bytes = std::vector<unsigned char>;

void Put32(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// One gamma for all three planes, with minimum and maximum, each s15Fixed16.
Bytes FormulaTag(std::uint32_t gamma, std::uint32_t minimum, std::uint32_t maximum)
{
    Bytes tag = {'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 1};
    for (int plane = 0; plane < 3; ++plane) {
        Put32(tag, gamma);
        Put32(tag, minimum);
        Put32(tag, maximum);
    }
    return tag;
}

// libm's entry, and whether its scaled level lies so near a half that a
// difference in the last digits of pow may round it either way.
struct LibmEntry {
    long entry;
    bool nearAHalf;
};

LibmEntry LibmEntryOf(std::size_t i, double gamma, double minimum, double maximum)
{
    const double scaled = (minimum + (maximum - minimum) * std::pow(i / 255.0, gamma)) * 65535;
    const double fraction = scaled - std::floor(scaled);
    return {std::lround(scaled), std::abs(fraction - 0.5) < 1e-9};
}

struct Range {
    std::uint32_t minimum;
    std::uint32_t maximum;
};

// Gammas from 1/65536 to 32768 (s15Fixed16's largest), dense where curves
// are used (every 1/256 up to 16), over the full range and narrower ones.
TEST(VcgtFormulaPower, EveryEntryIsLibmsRoundedPower)
{
    std::vector<std::uint32_t> gammas = {1, 2, 255, 0x7FFFFFFF, 0x7FFF0000, 0x10000000, 0x01000000, 0x00640000};
    for (std::uint32_t fixed = 0x100; fixed <= 0x100000; fixed += 0x100) {
        gammas.push_back(fixed);
    }
    for (std::uint32_t fixed = 0x101; fixed <= 0x100000; fixed += 0x1111) {
        gammas.push_back(fixed);  // odd fractions
    }
    const std::array<Range, 4> ranges = {{{0, 0x10000}, {0x199A, 0xE666}, {0x7FFF, 0x8001}, {0xF333, 0x0CCD}}};
    int compared = 0;
    int nearHalves = 0;
    for (const Range range : ranges) {
        for (const std::uint32_t fixed : gammas) {
            const double gamma = fixed / 65536.0;
            const double minimum = range.minimum / 65536.0;
            const double maximum = range.maximum / 65536.0;
            const DecodedCurves curves = CurvesOf(DecodeVcgtTag(FormulaTag(fixed, range.minimum, range.maximum)));
            for (std::size_t i = 0; i < kRampEntries; ++i) {
                const LibmEntry libm = LibmEntryOf(i, gamma, minimum, maximum);
                const long ours = curves.ramp.red[i];
                ++compared;
                if (libm.nearAHalf) {
                    ++nearHalves;
                    ASSERT_LE(std::abs(ours - libm.entry), 1) << "gamma " << gamma << " entry " << i;
                } else {
                    ASSERT_EQ(ours, libm.entry) << "gamma " << gamma << " (0x" << std::hex << fixed << std::dec
                                                << "), minimum " << minimum << ", maximum " << maximum
                                                << ", entry " << i;
                }
            }
            ASSERT_EQ(curves.ramp.green, curves.ramp.red);
            ASSERT_EQ(curves.ramp.blue, curves.ramp.red);
        }
    }
    // Nearly every entry is compared exactly.
    EXPECT_LT(nearHalves, compared / 1000);
}

// Bases from 10^-12 to 1 (a factor of 1.01 apart, and the sRGB curve's
// (v + 0.055) / 1.055), exponents from 1/100 to 100: relative to libm's,
// within a part in 10^15 for each unit of exponent * ln base, and 4 more
// (the error of that product carries into the power).
TEST(CurveArithmetic, PowersAgreeWithLibms)
{
    std::vector<double> bases;
    for (double base = 1e-12; base < 1; base *= 1.01) {
        bases.push_back(base);
    }
    for (int v = 0; v <= 1024; ++v) {
        bases.push_back((v / 1024.0 + 0.055) / 1.055);
    }
    bases.push_back(1);
    for (const double exponent : {0.01, 0.1, 0.45, 1.0, 1.8, 2.2, 2.4, 3.0, 7.5, 100.0}) {
        for (const double base : bases) {
            const double libm = std::pow(base, exponent);
            if (libm < 1e-300) {
                EXPECT_LT(PowerOf(base, exponent), 1e-290) << base << "^" << exponent;
                continue;
            }
            const double tolerance = 1e-15 * (4 + std::abs(exponent * std::log(base)));
            ASSERT_NEAR(PowerOf(base, exponent) / libm, 1, tolerance) << base << "^" << exponent;
        }
    }
    EXPECT_EQ(PowerOf(0, 2.2), 0);
    EXPECT_EQ(PowerOf(1, 2.2), 1);
    // A subnormal base.
    EXPECT_NEAR(PowerOf(1e-310, 0.01) / std::pow(1e-310, 0.01), 1, 1e-14);
    EXPECT_NEAR(PowerOf(1e-310, 0.5) / std::pow(1e-310, 0.5), 1, 4e-13);
}

// lround's halves away from zero, on both sides of zero.
TEST(CurveArithmetic, RoundingTakesHalvesAwayFromZero)
{
    struct Case {
        double value;
        long rounded;
    };
    const Case cases[] = {
        {0, 0},        {0.49999999999999994, 0}, {0.5, 1},   {1.5, 2},          {2.5, 3},
        {2.4999, 2},   {-0.4, 0},                {-0.5, -1}, {-2.5, -3},        {-2.6, -3},
        {-1.49, -1},   {65534.5, 65535},         {1e15 + 0.5, 1000000000000001}, {-131072.25, -131072},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundedToNearest(c.value), c.rounded) << c.value;
        EXPECT_EQ(RoundedToNearest(c.value), std::lround(c.value)) << c.value;
    }
}

// A level's entry, and the ends of the range.
TEST(CurveArithmetic, EntriesRoundToTheNearestWithHalvesUp)
{
    struct Case {
        double level;
        std::uint16_t entry;
    };
    const Case cases[] = {
        {0, 0},
        {-0.25, 0},
        {0.49 / 65535, 0},
        {0.5 / 65535, 1},
        {1.5 / 65535, 2},
        {2.5 / 65535, 3},
        {1000.4999 / 65535, 1000},
        {1000.5 / 65535, 1001},
        {65534.49 / 65535, 65534},
        {65534.5 / 65535, 65535},
        {1, 65535},
        {1.5, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryOf(c.level), c.entry) << c.level * 65535;
    }
}

}  // namespace

}  // namespace kelvara::fake
