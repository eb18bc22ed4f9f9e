// Decoding the vcgt tag: the table and formula types, and every tag refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/CalibrationFixtures.h"
#include "support/TestRamps.h"
#include "ramp/VcgtTag.h"

namespace kelvara::fake {

using namespace support;
namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value));
}

void Put32(Bytes& bytes, std::uint32_t value)
{
    Put16(bytes, value >> 16);
    Put16(bytes, value & 0xFFFF);
}

Bytes TagStart(std::uint32_t gammaType)
{
    Bytes tag = {'v', 'c', 'g', 't', 0, 0, 0, 0};
    Put32(tag, gammaType);
    return tag;
}

// A table tag as its header declares it, with `values` in entries of `entryBytes`.
Bytes TableTag(std::uint32_t channels, std::uint32_t entries, std::uint32_t entryBytes,
               std::initializer_list<std::uint32_t> values)
{
    Bytes tag = TagStart(0);
    Put16(tag, channels);
    Put16(tag, entries);
    Put16(tag, entryBytes);
    for (const std::uint32_t value : values) {
        entryBytes == 2 ? Put16(tag, value) : tag.push_back(static_cast<unsigned char>(value));
    }
    return tag;
}

// Gamma, minimum and maximum of red, green and blue as s15Fixed16 numbers.
Bytes FormulaTag(const std::array<std::uint32_t, 9>& fixed)
{
    Bytes tag = TagStart(1);
    for (const std::uint32_t value : fixed) {
        Put32(tag, value);
    }
    return tag;
}

// 2.2, 0, 1 for red; 1.8, 0.1, 0.9 for green; 1, 0.05, 0.95 for blue, as
// near as s15Fixed16 comes.
constexpr std::array<std::uint32_t, 9> kFormula = {
    0x00023333, 0x00000000, 0x00010000, 0x0001CCCD, 0x0000199A, 0x0000E666, 0x00010000, 0x00000CCD, 0x0000F333,
};

Bytes Prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

Bytes WithOneByteMore(Bytes bytes)
{
    bytes.push_back(0);
    return bytes;
}

Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value)
{
    bytes[at] = value;
    return bytes;
}

Bytes WithFormulaValue(std::size_t index, std::uint32_t value)
{
    std::array<std::uint32_t, 9> fixed = kFormula;
    fixed[index] = value;
    return FormulaTag(fixed);
}

TEST(VcgtTag, TablesMadeByArgyllGiveTheRampDispwinLoads)
{
    for (const std::string name : {"table256", "table1024"}) {
        const DecodedCurves curves = CurvesOf(DecodeVcgtTag(FixtureData(name + ".vcgt")));
        EXPECT_TRUE(RampsWithin(curves.ramp, DispwinRamp(name + ".icc"), kDispwinTolerance)) << name;
    }
    EXPECT_EQ(CurvesOf(DecodeVcgtTag(FixtureData("table256.vcgt"))).description,
              "vcgt table: 3 channels, 256 entries of 16 bits");
    EXPECT_EQ(CurvesOf(DecodeVcgtTag(FixtureData("table1024.vcgt"))).description,
              "vcgt table: 3 channels, 1024 entries of 16 bits");
}

// Three entries, so that entries 127 and 128 fall on each side of the middle
// one; big-endian, channel after channel.
TEST(VcgtTag, FewEntriesAreInterpolatedPerChannel)
{
    const DecodedCurves curves =
        CurvesOf(DecodeVcgtTag(TableTag(3, 3, 2, {0, 1000, 3000, 65535, 30000, 0, 100, 200, 50000})));
    const std::size_t entries[] = {0, 1, 127, 128, 254, 255};
    const std::uint16_t red[] = {0, 8, 996, 1008, 2984, 3000};
    const std::uint16_t green[] = {65535, 65256, 30139, 29882, 235, 0};
    const std::uint16_t blue[] = {100, 101, 200, 395, 49609, 50000};
    for (std::size_t k = 0; k < std::size(entries); ++k) {
        EXPECT_EQ(curves.ramp.red[entries[k]], red[k]) << "red entry " << entries[k];
        EXPECT_EQ(curves.ramp.green[entries[k]], green[k]) << "green entry " << entries[k];
        EXPECT_EQ(curves.ramp.blue[entries[k]], blue[k]) << "blue entry " << entries[k];
    }
    EXPECT_EQ(curves.description, "vcgt table: 3 channels, 3 entries of 16 bits");
}

TEST(VcgtTag, OneByteEntriesSpanTheWholeRange)
{
    const DecodedCurves line = CurvesOf(DecodeVcgtTag(TableTag(1, 2, 1, {0, 255})));
    EXPECT_TRUE(RampsWithin(line.ramp, LinearRamp(257), 0));
    EXPECT_EQ(line.ramp.blue[255], 65535);
    EXPECT_EQ(line.description, "vcgt table: 1 channel, 2 entries of 8 bits");

    Bytes tag = TableTag(3, 256, 1, {});
    for (std::uint32_t i = 0; i < 256; ++i) {
        tag.push_back(static_cast<unsigned char>(i));
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        tag.push_back(static_cast<unsigned char>(255 - i));
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        tag.push_back(static_cast<unsigned char>(i / 2));
    }
    const DecodedCurves curves = CurvesOf(DecodeVcgtTag(tag));
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ASSERT_EQ(curves.ramp.red[i], i * 257) << "red entry " << i;
        ASSERT_EQ(curves.ramp.green[i], (255 - i) * 257) << "green entry " << i;
        ASSERT_EQ(curves.ramp.blue[i], i / 2 * 257) << "blue entry " << i;
    }
    EXPECT_EQ(curves.description, "vcgt table: 3 channels, 256 entries of 8 bits");
}

TEST(VcgtTag, OneChannelGivesAllThreePlanesTheSameCurve)
{
    const DecodedCurves curves = CurvesOf(DecodeVcgtTag(TableTag(1, 3, 2, {0, 1000, 3000})));
    EXPECT_EQ(curves.ramp.red[128], 1008);
    EXPECT_EQ(curves.ramp.green, curves.ramp.red);
    EXPECT_EQ(curves.ramp.blue, curves.ramp.red);
}

// The formula type: output = minimum + (maximum - minimum) * (i / 255)^gamma.
TEST(VcgtTag, FormulaGivesEachPlaneItsOwnPowerCurve)
{
    const DecodedCurves curves = CurvesOf(DecodeVcgtTag(FormulaTag(kFormula)));
    const RampPlane* planes[] = {&curves.ramp.red, &curves.ramp.green, &curves.ramp.blue};
    for (int plane = 0; plane < 3; ++plane) {
        const double gamma = kFormula[3 * plane] / 65536.0;
        const double minimum = kFormula[3 * plane + 1] / 65536.0;
        const double maximum = kFormula[3 * plane + 2] / 65536.0;
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const double level = minimum + (maximum - minimum) * std::pow(i / 255.0, gamma);
            ASSERT_NEAR((*planes[plane])[i], level * 65535, 0.5) << "plane " << plane << " entry " << i;
        }
    }
    const std::size_t entries[] = {0, 1, 128, 255};
    const std::uint16_t red[] = {0, 0, 14386, 65535};
    const std::uint16_t green[] = {6554, 6556, 21716, 58981};
    const std::uint16_t blue[] = {3277, 3508, 32883, 62258};
    for (std::size_t k = 0; k < std::size(entries); ++k) {
        EXPECT_EQ(curves.ramp.red[entries[k]], red[k]) << "red entry " << entries[k];
        EXPECT_EQ(curves.ramp.green[entries[k]], green[k]) << "green entry " << entries[k];
        EXPECT_EQ(curves.ramp.blue[entries[k]], blue[k]) << "blue entry " << entries[k];
    }
    EXPECT_EQ(curves.description,
              "vcgt formula: gamma 2.20 1.80 1.00, minimum 0.00 0.10 0.05, maximum 1.00 0.90 0.95");
}

// A profile made from a tag keeps its entries as they are: big-endian, channel
// after channel, 8-bit entries spanning the 16-bit range; a formula is kept at 256.
TEST(VcgtTag, TheCurvesKeepTheTablesOwnEntries)
{
    using Curve = std::vector<std::uint16_t>;
    const DecodedCurves three =
        CurvesOf(DecodeVcgtTag(TableTag(3, 3, 2, {0, 1000, 3000, 65535, 30000, 0, 100, 200, 50000})));
    EXPECT_EQ(three.curves[0], (Curve{0, 1000, 3000}));
    EXPECT_EQ(three.curves[1], (Curve{65535, 30000, 0}));
    EXPECT_EQ(three.curves[2], (Curve{100, 200, 50000}));

    const DecodedCurves one = CurvesOf(DecodeVcgtTag(TableTag(1, 3, 1, {0, 128, 255})));
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(one.curves[plane], (Curve{0, 32896, 65535})) << "plane " << plane;
    }

    const DecodedCurves table = CurvesOf(DecodeVcgtTag(FixtureData("table1024.vcgt")));
    const Bytes bytes = FixtureData("table1024.vcgt");
    for (int plane = 0; plane < 3; ++plane) {
        ASSERT_EQ(table.curves[plane].size(), 1024u);
        for (std::size_t i = 0; i < 1024; i += 341) {
            const std::size_t at = 18 + 2 * (1024 * plane + i);
            EXPECT_EQ(table.curves[plane][i], bytes[at] << 8 | bytes[at + 1]) << "plane " << plane << " entry " << i;
        }
    }

    const DecodedCurves formula = CurvesOf(DecodeVcgtTag(FormulaTag(kFormula)));
    EXPECT_EQ(formula.curves[0], Curve(formula.ramp.red.begin(), formula.ramp.red.end()));
    EXPECT_EQ(formula.curves[1], Curve(formula.ramp.green.begin(), formula.ramp.green.end()));
    EXPECT_EQ(formula.curves[2], Curve(formula.ramp.blue.begin(), formula.ramp.blue.end()));
}

TEST(VcgtTag, FormulaOfGammaOneIsAStraightLine)
{
    const DecodedCurves curves = CurvesOf(DecodeVcgtTag(FormulaTag(
        {0x00010000, 0, 0x00010000, 0x00010000, 0, 0x00010000, 0x00010000, 0, 0x00010000})));
    EXPECT_TRUE(RampsWithin(curves.ramp, LinearRamp(257), 0));
}

struct Malformed {
    const char* what;
    Bytes tag;
    std::string reason;
};

// Each tag is its own allocation of exactly its size, so that under
// AddressSanitizer a read past its end stops the test.
TEST(VcgtTag, MalformedTagsAreRefusedWithTheirReason)
{
    const Bytes table = TableTag(3, 2, 2, {0, 65535, 0, 65535, 0, 65535});
    const Bytes formula = FormulaTag(kFormula);
    const std::string tableSize = "vcgt table size mismatch: 3 channels of 2 entries of 2 bytes need 30 bytes, ";
    const std::string formulaSize = "vcgt formula size mismatch: it needs 48 bytes, ";
    const Malformed cases[] = {
        {"empty", {}, "vcgt tag truncated: 0 bytes, its header needs 12"},
        {"one byte", Prefix(table, 1), "vcgt tag truncated: 1 byte, its header needs 12"},
        {"signature only", Prefix(table, 4), "vcgt tag truncated: 4 bytes, its header needs 12"},
        {"cut in the gamma type", Prefix(table, 11), "vcgt tag truncated: 11 bytes, its header needs 12"},
        {"table without its header", Prefix(table, 12), "vcgt table truncated: 12 bytes, its header needs 18"},
        {"cut in the channels", Prefix(table, 13), "vcgt table truncated: 13 bytes, its header needs 18"},
        {"cut in the entry count", Prefix(table, 15), "vcgt table truncated: 15 bytes, its header needs 18"},
        {"cut in the entry size", Prefix(table, 17), "vcgt table truncated: 17 bytes, its header needs 18"},
        {"table header only", Prefix(table, 18), tableSize + "the tag holds 18"},
        {"cut in the last entry", Prefix(table, 29), tableSize + "the tag holds 29"},
        {"one byte more", WithOneByteMore(table), tableSize + "the tag holds 31"},
        {"more entries counted than held", TableTag(3, 3, 2, {0, 65535, 0, 65535, 0, 65535}),
         "vcgt table size mismatch: 3 channels of 3 entries of 2 bytes need 36 bytes, the tag holds 30"},
        {"one channel counted, three held", TableTag(1, 2, 2, {0, 65535, 0, 65535, 0, 65535}),
         "vcgt table size mismatch: 1 channel of 2 entries of 2 bytes need 22 bytes, the tag holds 30"},
        {"one-byte entries counted, two-byte held", TableTag(3, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}),
         "vcgt table size mismatch: 3 channels of 2 entries of 1 byte need 24 bytes, the tag holds 30"},
        {"two channels", TableTag(2, 2, 2, {0, 65535, 0, 65535}), "vcgt table with 2 channels (1 or 3 are supported)"},
        {"no channels", TableTag(0, 2, 2, {}), "vcgt table with 0 channels (1 or 3 are supported)"},
        {"four channels", TableTag(4, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255}),
         "vcgt table with 4 channels (1 or 3 are supported)"},
        {"entries of 3 bytes", TableTag(1, 2, 3, {0, 0, 0, 255, 255, 255}),
         "vcgt table with entries of 3 bytes (1 or 2 are supported)"},
        {"entries of 0 bytes", TableTag(3, 2, 0, {}), "vcgt table with entries of 0 bytes (1 or 2 are supported)"},
        {"one entry", TableTag(3, 1, 2, {0, 0, 0}), "vcgt table with too few entries: 1 (at least 2 are needed)"},
        {"no entries", TableTag(3, 0, 2, {}), "vcgt table with too few entries: 0 (at least 2 are needed)"},
        {"another type signature", WithByte(table, 0, 'c'), "vcgt tag does not begin with its type signature 'vcgt'"},
        {"gamma type 2", WithByte(table, 11, 2), "vcgt tag of unknown gamma type 2 (0 is a table, 1 a formula)"},
        {"formula header only", Prefix(formula, 12), formulaSize + "the tag holds 12"},
        {"formula cut in blue's maximum", Prefix(formula, 47), formulaSize + "the tag holds 47"},
        {"formula with one byte more", WithOneByteMore(formula), formulaSize + "the tag holds 49"},
        {"gamma 0", WithFormulaValue(0, 0), "vcgt formula with red gamma 0 (it must be above 0)"},
        {"negative gamma", WithFormulaValue(3, 0xFFFF0000), "vcgt formula with green gamma -1 (it must be above 0)"},
        {"negative minimum", WithFormulaValue(4, 0xFFFF8000),
         "vcgt formula with green minimum -0.5 (it must lie within 0 to 1)"},
        {"minimum above 1", WithFormulaValue(1, 0x00018000),
         "vcgt formula with red minimum 1.5 (it must lie within 0 to 1)"},
        {"maximum just above 1", WithFormulaValue(8, 0x00010001),
         "vcgt formula with blue maximum 1.00002 (it must lie within 0 to 1)"},
    };
    for (const Malformed& malformed : cases) {
        const Bytes exact(malformed.tag);
        EXPECT_EQ(ReasonOf(DecodeVcgtTag(exact)), malformed.reason) << malformed.what;
    }
}

}  // namespace
}  // namespace kelvara::fake
