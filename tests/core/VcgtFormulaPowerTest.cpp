// The formula-type vcgt tag's power curve, which the decoder computes without
// libm, against libm's pow and lround over the whole range of gammas an
// s15Fixed16 number gives and the levels it spans.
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

// lround's halves away from zero, and the ends of the range, without libm.
TEST(VcgtFormulaPower, EntriesRoundToTheNearestWithHalvesUp)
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
