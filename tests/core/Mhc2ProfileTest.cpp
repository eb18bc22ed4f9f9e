// The Advanced Color form of the display profile: its MHC2 tag read back by
// the tests' own parser of Microsoft's definition (support/Mhc2Bytes.h),
// against numbers spelled out here; the luminance taken from an EDID's HDR
// static metadata; the whole profile read back by Little CMS.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ramp/Mhc2Profile.h"
#include "support/Mhc2Bytes.h"
#include "support/ProfileBytes.h"

namespace kelvara {
namespace {

using namespace support;
using Curve = std::vector<std::uint16_t>;

// Three planes of three entries, each distinct, some at or above half the
// scale, where the normalised value rounds up a unit.
const CurvePlanes kCurves = {Curve{0x0000, 0x1234, 0xFFFF}, Curve{0x00FF, 0x8000, 0xFE01}, Curve{0x0101, 0x7FFF, 0xC0DE}};

DisplayProfileFacts Facts(const CurvePlanes& curves = kCurves)
{
    return {curves, SrgbColours(), "Kelvara calibration, 2026-12-18, Advanced Color", {2026, 12, 18, 14, 3, 7}};
}

// A curve of `entries` levels that rises unevenly, its ends 0 and 65535.
Curve UnevenCurve(std::size_t entries, double power)
{
    Curve curve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        curve[i] = static_cast<std::uint16_t>(std::lround(65535 * std::pow(i / double(entries - 1), power)));
    }
    return curve;
}

// ---- the tag, by hand

TEST(Mhc2Tag, FixedPartMatrixAndLutsAreThoseOfTheDefinition)
{
    const Mhc2 mhc2 = Mhc2Of(MakeMhc2Profile(Facts(), {603.5, 0.0512, 250}));
    EXPECT_EQ(mhc2.entries, 3u);
    EXPECT_EQ(mhc2.minimumLuminance, 3355) << "0.0512 * 65536 = 3355.4";
    EXPECT_EQ(mhc2.peakLuminance, 0x025B8000) << "603.5 * 65536";
    // The fixed part is 36 bytes, the matrix 48, each LUT of 3 entries 8 + 12.
    EXPECT_EQ(mhc2.matrixOffset, 36u);
    EXPECT_EQ(mhc2.lutOffsets, (std::array<std::uint32_t, 3>{84, 104, 124}));
    EXPECT_EQ(mhc2.matrix,
              (std::array<std::int32_t, 12>{0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0}));
    // level / 65535 in units of 1/65536: a level from 32768 up gains a unit.
    EXPECT_EQ(mhc2.luts[0], (std::vector<std::int32_t>{0, 0x1234, 0x10000}));
    EXPECT_EQ(mhc2.luts[1], (std::vector<std::int32_t>{0xFF, 0x8001, 0xFE02}));
    EXPECT_EQ(mhc2.luts[2], (std::vector<std::int32_t>{0x101, 0x7FFF, 0xC0DF}));
}

TEST(Mhc2Tag, EndsWithTheLastLut)
{
    const Bytes profile = MakeMhc2Profile(Facts(), ReferenceLuminance());
    EXPECT_EQ(TagData(profile, "MHC2").size(), 144u);
}

// The luminance tag holds the full-frame figure as Y, in cd/m², X and Z
// those of the profile's white (sRGB's: 0xF351, 0x10000, 0x116CC) at it.
TEST(Mhc2Profile, LuminanceTagHoldsTheFullFrameFigure)
{
    const Bytes tag = TagData(MakeMhc2Profile(Facts(), {603.5, 0.0512, 250}), "lumi");
    ASSERT_EQ(tag.size(), 20u);
    EXPECT_EQ(TextAt(tag, 0, 4), "XYZ ");
    EXPECT_EQ(Be32(tag, 12), 250u * 65536);
    EXPECT_NEAR(FromS15Fixed16(static_cast<std::int32_t>(Be32(tag, 8))), 0xF351 / 65536.0 * 250, 1e-5);
    EXPECT_NEAR(FromS15Fixed16(static_cast<std::int32_t>(Be32(tag, 16))), 0x116CC / 65536.0 * 250, 1e-5);
}

// The display profile's tags, its vcgt kept for the older pipeline, then the
// two of Advanced Color; each on a 4-byte boundary, none overlapping.
TEST(Mhc2Profile, HoldsTheDisplayProfilesTagsThenLuminanceAndMhc2)
{
    const Bytes profile = MakeMhc2Profile(Facts(), ReferenceLuminance());
    EXPECT_EQ(Be32(profile, 8), 0x02400000u) << "version 2.4, which Microsoft's page allows beside 4";
    std::vector<std::string> signatures;
    std::size_t end = 132 + 12 * TagTable(profile).size();
    for (const TagEntry& entry : TagTable(profile)) {
        signatures.push_back(entry.signature);
        EXPECT_EQ(entry.offset % 4, 0u) << entry.signature;
        EXPECT_GE(entry.offset, end) << entry.signature;
        end = entry.offset + entry.size;
    }
    EXPECT_EQ(signatures, (std::vector<std::string>{"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC",
                                                    "bTRC", "vcgt", "lumi", "MHC2"}));
    EXPECT_LE(end, profile.size());
    EXPECT_EQ(VcgtCurves(profile), (std::vector<Curve>{kCurves[0], kCurves[1], kCurves[2]}));
}

// ---- the LUTs at each resolution

struct ResolutionCase {
    const char* name;
    std::size_t entries;   // of the curves
    std::uint32_t stored;  // of each LUT
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

class Mhc2Luts : public ::testing::TestWithParam<ResolutionCase> {};

// Each LUT entry within 1/65535 of its curve's level over 65535 (resampled
// linearly where the curve has more than 4096 entries), its ends exactly 0
// and 1.
TEST_P(Mhc2Luts, AreTheCurvesNormalisedToOne)
{
    const ResolutionCase& c = GetParam();
    const CurvePlanes curves = {UnevenCurve(c.entries, 0.8), UnevenCurve(c.entries, 1.0), UnevenCurve(c.entries, 2.2)};
    const Mhc2 mhc2 = Mhc2Of(MakeMhc2Profile(Facts(curves), ReferenceLuminance()));
    ASSERT_EQ(mhc2.entries, c.stored);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        ASSERT_EQ(mhc2.luts[plane].size(), c.stored);
        EXPECT_EQ(mhc2.luts[plane].front(), 0) << "plane " << plane;
        EXPECT_EQ(mhc2.luts[plane].back(), 0x10000) << "plane " << plane;
        for (std::size_t i = 0; i < c.stored; ++i) {
            const double at = i * double(c.entries - 1) / (c.stored - 1);
            const auto below = static_cast<std::size_t>(at);
            const std::size_t above = std::min(below + 1, c.entries - 1);
            const double level = curves[plane][below] + (at - below) * (curves[plane][above] - curves[plane][below]);
            ASSERT_NEAR(FromS15Fixed16(mhc2.luts[plane][i]), level / 65535, 1.0 / 65535 + 1e-12)
                << "plane " << plane << " entry " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Mhc2Luts,
                         ::testing::Values(ResolutionCase{"OfADump", 256, 256}, ResolutionCase{"Of1024", 1024, 1024},
                                           ResolutionCase{"OfTheLargestLut", 4096, 4096},
                                           ResolutionCase{"OfOneMoreThanTheLargest", 4097, 4096},
                                           ResolutionCase{"OfTheLargestVcgt", 65535, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the luminance of an EDID

// A base block of 1.4 whose byte 126 counts the extensions, its checksum made good.
Bytes BaseBlock(unsigned char extensions)
{
    Bytes block = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    block.resize(128, 0);
    block[18] = 1;
    block[19] = 4;
    block[126] = extensions;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) {
        sum += block[i];
    }
    block[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    return block;
}

// A CTA-861 extension (tag 2, revision 3) whose data block collection is
// `blocks`, its detailed timings from right after them, its checksum made good.
Bytes CtaBlock(const Bytes& blocks)
{
    Bytes block = {0x02, 0x03, static_cast<unsigned char>(4 + blocks.size()), 0x00};
    block.insert(block.end(), blocks.begin(), blocks.end());
    block.resize(128, 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) {
        sum += block[i];
    }
    block[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    return block;
}

Bytes Joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A video data block (tag 2, two VICs), then the HDR static metadata block:
// tag 7, its length, extended tag 6, EOTFs SDR and PQ, descriptor type 1,
// then the luminance codes.
Bytes HdrBlocks(const Bytes& codes)
{
    Bytes blocks = {0x42, 0x10, 0x04};
    blocks.push_back(static_cast<unsigned char>(0xE0 | (3 + codes.size())));
    blocks.insert(blocks.end(), {0x06, 0x05, 0x01});
    blocks.insert(blocks.end(), codes.begin(), codes.end());
    return blocks;
}

struct EdidCase {
    const char* name;
    Bytes edid;
    std::optional<DisplayLuminance> luminance;
};

void PrintTo(const EdidCase& c, std::ostream* os) { *os << c.name; }

class EdidLuminance : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidLuminance, ComesFromTheHdrStaticMetadata)
{
    const std::optional<DisplayLuminance> luminance = LuminanceOfEdid(GetParam().edid);
    ASSERT_EQ(luminance.has_value(), GetParam().luminance.has_value());
    if (luminance) {
        EXPECT_NEAR(luminance->peak, GetParam().luminance->peak, 1e-9);
        EXPECT_NEAR(luminance->minimum, GetParam().luminance->minimum, 1e-9);
        EXPECT_NEAR(luminance->fullFrame, GetParam().luminance->fullFrame, 1e-9);
    }
}

// Code 96 is 50 * 2^3 = 400 cd/m², 64 is 200, 80 is 50 * 2^2.5 = 282.84...;
// a minimum code of 51 is 400 * (51/255)^2 / 100 = 0.16.
INSTANTIATE_TEST_SUITE_P(
    Edids, EdidLuminance,
    ::testing::Values(
        EdidCase{"AllThreeFigures", Joined(BaseBlock(1), CtaBlock(HdrBlocks({96, 64, 51}))), DisplayLuminance{400, 0.16, 200}},
        EdidCase{"PeakAndFrameAverage", Joined(BaseBlock(1), CtaBlock(HdrBlocks({80, 64}))),
                 DisplayLuminance{50 * std::pow(2.0, 2.5), 0, 200}},
        EdidCase{"PeakAloneKeepsTheReferenceFullFrame", Joined(BaseBlock(1), CtaBlock(HdrBlocks({96}))),
                 DisplayLuminance{400, 0, 80}},
        EdidCase{"FullFrameNoMoreThanThePeak", Joined(BaseBlock(1), CtaBlock(HdrBlocks({0}))),
                 DisplayLuminance{50, 0, 50}},
        EdidCase{"NoLuminanceCodes", Joined(BaseBlock(1), CtaBlock(HdrBlocks({}))), std::nullopt},
        EdidCase{"BaseBlockAlone", BaseBlock(0), std::nullopt},
        EdidCase{"NoHdrBlock", Joined(BaseBlock(1), CtaBlock({0x42, 0x10, 0x04})), std::nullopt},
        EdidCase{"ExtensionThatDoesNotAddUp",
                 [] {
                     Bytes edid = Joined(BaseBlock(1), CtaBlock(HdrBlocks({96, 64, 51})));
                     edid[128 + 127] ^= 1;
                     return edid;
                 }(),
                 std::nullopt},
        EdidCase{"ExtensionCountedButCutShort",
                 [] {
                     Bytes edid = Joined(BaseBlock(1), CtaBlock(HdrBlocks({96, 64, 51})));
                     edid.resize(200);
                     return edid;
                 }(),
                 std::nullopt},
        EdidCase{"DataBlockPastTheCollection",
                 [] {
                     Bytes blocks = HdrBlocks({96, 64, 51});
                     blocks[3] = 0xFF;  // tag 7, length 31: beyond the collection's end
                     return Joined(BaseBlock(1), CtaBlock(blocks));
                 }(),
                 std::nullopt},
        EdidCase{"SecondExtension",
                 Joined(Joined(BaseBlock(2), Bytes(128, 0)), CtaBlock(HdrBlocks({96, 64, 51}))),
                 DisplayLuminance{400, 0.16, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Little CMS

struct CloseProfile {
    void operator()(cmsHPROFILE profile) const { cmsCloseProfile(profile); }
};
using OwnedProfile = std::unique_ptr<void, CloseProfile>;

// It opens the profile, finds the MHC2 tag's bytes where the table puts them
// and the luminance, and makes a transform into it from sRGB.
TEST(Mhc2Profile, LittleCmsReadsItWhole)
{
    const Bytes profile = MakeMhc2Profile(Facts({UnevenCurve(1024, 0.8), UnevenCurve(1024, 1.0), UnevenCurve(1024, 2.2)}),
                                          {603.5, 0.0512, 250});
    const OwnedProfile opened(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    ASSERT_TRUE(opened);
    const Bytes tag = TagData(profile, "MHC2");
    Bytes raw(tag.size());
    EXPECT_EQ(cmsReadRawTag(opened.get(), static_cast<cmsTagSignature>(0x4D484332), raw.data(),
                            static_cast<cmsUInt32Number>(raw.size())),
              tag.size());
    EXPECT_EQ(raw, tag);
    const auto* luminance = static_cast<const cmsCIEXYZ*>(cmsReadTag(opened.get(), cmsSigLuminanceTag));
    ASSERT_NE(luminance, nullptr);
    EXPECT_NEAR(luminance->Y, 250, 1e-4);
    const OwnedProfile srgb(cmsCreate_sRGBProfile());
    const cmsHTRANSFORM transform =
        cmsCreateTransform(srgb.get(), TYPE_RGB_16, opened.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(transform, nullptr);
    if (transform != nullptr) {
        cmsDeleteTransform(transform);
    }
}

}  // namespace
}  // namespace kelvara
