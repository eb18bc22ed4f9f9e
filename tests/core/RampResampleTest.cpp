#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/RampResample.h"

namespace kelvara {
namespace {

std::vector<std::uint16_t> PowerCurve(std::size_t size, double exponent)
{
    std::vector<std::uint16_t> curve(size);
    for (std::size_t i = 0; i < size; ++i) {
        curve[i] = static_cast<std::uint16_t>(std::lround(65535.0 * std::pow(double(i) / double(size - 1), exponent)));
    }
    return curve;
}

TEST(RampResample, EqualSizesCopyExactly)
{
    const std::vector<std::uint16_t> ramp = PowerCurve(256, 2.2);
    std::vector<std::uint16_t> copy(256);
    ResampleRamp(ramp, copy);
    EXPECT_EQ(copy, ramp);
}

TEST(RampResample, LargerTablesFollowTheCurveAndKeepItsEnds)
{
    const std::vector<std::uint16_t> ramp = PowerCurve(256, 1.0);
    for (std::size_t size : {1024u, 4096u, 17u}) {
        std::vector<std::uint16_t> table(size);
        ResampleRamp(ramp, table);
        const std::vector<std::uint16_t> expected = PowerCurve(size, 1.0);
        EXPECT_EQ(table.front(), 0) << size;
        EXPECT_EQ(table.back(), 65535) << size;
        for (std::size_t j = 0; j < size; ++j) {
            EXPECT_LE(std::abs(int{table[j]} - int{expected[j]}), 1) << size << " entry " << j;
        }
    }
}

// Where the curve bends between two table entries the way back cannot be exact,
// but it stays far inside one 8-bit step (257).
TEST(RampResample, RoundTripThroughALargerTableStaysClose)
{
    const std::vector<std::uint16_t> ramp = PowerCurve(256, 0.45);
    for (std::size_t size : {1024u, 4096u}) {
        std::vector<std::uint16_t> table(size);
        std::vector<std::uint16_t> back(256);
        ResampleRamp(ramp, table);
        ResampleRamp(table, back);
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_LE(std::abs(int{back[i]} - int{ramp[i]}), 32) << size << " entry " << i;
        }
    }
}

TEST(RampResample, OneEntryTables)
{
    const std::vector<std::uint16_t> ramp = PowerCurve(256, 1.0);
    std::vector<std::uint16_t> single(1);
    ResampleRamp(ramp, single);
    EXPECT_EQ(single[0], 0);
    std::vector<std::uint16_t> flat(256);
    ResampleRamp(std::vector<std::uint16_t>{777}, flat);
    EXPECT_EQ(flat, std::vector<std::uint16_t>(256, 777));
}

// Red, green and blue one after another, each at the table's size: planes
// of different levels show a swap or an offset of one plane.
TEST(RampResample, ThePlanesOfATableFollowEachOtherInOrder)
{
    GammaRamp ramp{};
    for (std::size_t i = 0; i < 256; ++i) {
        ramp.red[i] = 100;
        ramp.green[i] = 200;
        ramp.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
    const std::vector<std::uint16_t> table = ResampledPlanes(ramp, 4);
    EXPECT_EQ(table, (std::vector<std::uint16_t>{100, 100, 100, 100, 200, 200, 200, 200, 0, 21845, 43690, 65535}));
}

}  // namespace
}  // namespace kelvara
