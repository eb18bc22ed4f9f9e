// The display profile Kelvara makes: its bytes read here by hand against
// numbers spelled out (the sRGB IEC61966-2.1 profile's colorants, the
// colorants of the EDID fixtures' chromaticities adapted to D50 with
// Bradford, computed apart from this code), and the whole profile read back
// by Little CMS, which every Linux loader uses.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ramp/DisplayProfile.h"
#include "ramp/Edid.h"
#include "support/ProfileBytes.h"

namespace kelvara {
namespace {

using namespace support;
using Curve = std::vector<std::uint16_t>;

Bytes EdidFixture(const std::string& name)
{
    std::ifstream in(std::string(KELVARA_EDID_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Edid EdidOf(const std::string& name) { return std::get<Edid>(ParseEdid(EdidFixture(name))); }

DisplayColours ColoursOf(const std::string& fixture)
{
    std::string reason;
    const std::optional<DisplayColours> colours = ColoursOfEdid(EdidOf(fixture), reason);
    EXPECT_TRUE(colours) << reason;
    return colours.value_or(DisplayColours{});
}

// Three planes of three entries, each distinct, some above 0xFF00 and some
// below 0x0100, so that a swapped byte or plane shows.
const CurvePlanes kCurves = {Curve{0x0000, 0x1234, 0xFFFF}, Curve{0x00FF, 0x8000, 0xFE01}, Curve{0x0101, 0x7FFF, 0xC0DE}};

DisplayProfileFacts Facts(const DisplayColours& colours = SrgbColours(), const CurvePlanes& curves = kCurves)
{
    return {curves, colours, "Kelvara calibration of KLV Wide 27, 2026-12-18", {2026, 12, 18, 14, 3, 7}};
}

// ---- the bytes, read by hand

TEST(DisplayProfile, HeaderIsThatOfAVersion24DisplayProfile)
{
    const Bytes profile = MakeDisplayProfile(Facts());
    ASSERT_GE(profile.size(), 128u);
    EXPECT_EQ(Be32(profile, 0), profile.size());
    EXPECT_EQ(profile.size() % 4, 0u);
    EXPECT_EQ(Be32(profile, 8), 0x02400000u);
    EXPECT_EQ(TextAt(profile, 12, 12), "mntrRGB XYZ ");
    const std::uint32_t date[] = {2026, 12, 18, 14, 3, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Be16(profile, 24 + 2 * i), date[i]) << "date field " << i;
    }
    EXPECT_EQ(TextAt(profile, 36, 4), "acsp");
    EXPECT_EQ(Be32(profile, 64), 0u) << "rendering intent";
    // D50 as the ICC gives it: 0.9642, 1, 0.8249.
    EXPECT_EQ(Be32(profile, 68), 0x0000F6D6u);
    EXPECT_EQ(Be32(profile, 72), 0x00010000u);
    EXPECT_EQ(Be32(profile, 76), 0x0000D32Du);
    for (std::size_t at : {4, 40, 44, 48, 52, 56, 60, 80, 84, 88, 92, 96, 100, 124}) {
        EXPECT_EQ(Be32(profile, at), 0u) << "header bytes at " << at;
    }
}

// Each tag after the table, on a 4-byte boundary, none overlapping another
// or the end; the table in this order.
TEST(DisplayProfile, TagsLieAlignedOneAfterAnother)
{
    const Bytes profile = MakeDisplayProfile(Facts());
    const std::vector<TagEntry> tags = TagTable(profile);
    const std::string order[] = {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "vcgt"};
    ASSERT_EQ(tags.size(), std::size(order));
    std::uint32_t end = 128 + 4 + 12 * 10;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].signature, order[i]);
        EXPECT_EQ(tags[i].offset % 4, 0u) << tags[i].signature;
        EXPECT_GE(tags[i].offset, end) << tags[i].signature << " overlaps what comes before it";
        EXPECT_LT(tags[i].offset - end, 4u) << tags[i].signature << " leaves a gap";
        EXPECT_EQ(TextAt(profile, tags[i].offset, 4), i < 2 ? (i == 0 ? "desc" : "text")
                                                    : i < 6 ? "XYZ " : i < 9 ? "curv" : "vcgt");
        end = tags[i].offset + tags[i].size;
    }
    EXPECT_EQ((end + 3) / 4 * 4, profile.size());
}

TEST(DisplayProfile, VcgtHoldsTheCurvesBigEndianRedFirst)
{
    const Bytes vcgt = TagData(MakeDisplayProfile(Facts()), "vcgt");
    const Bytes expected = {
        'v', 'c', 'g', 't', 0, 0, 0, 0,  // type, reserved
        0, 0, 0, 0,                      // gamma type 0: a table
        0, 3, 0, 3, 0, 2,                // 3 channels, 3 entries, 2 bytes each
        0x00, 0x00, 0x12, 0x34, 0xFF, 0xFF,  // red
        0x00, 0xFF, 0x80, 0x00, 0xFE, 0x01,  // green
        0x01, 0x01, 0x7F, 0xFF, 0xC0, 0xDE,  // blue
    };
    EXPECT_EQ(vcgt, expected);
}

// More than its 16-bit count holds: 65536 entries of i become 65535 of the
// same line, its ends kept.
TEST(DisplayProfile, ALongerCurveIsResampledToTheLargestTable)
{
    Curve ramp(65536);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::uint16_t>(i);
    }
    const Bytes vcgt = TagData(MakeDisplayProfile(Facts(SrgbColours(), {ramp, ramp, ramp})), "vcgt");
    EXPECT_EQ(Be16(vcgt, 14), 65535u);
    ASSERT_EQ(vcgt.size(), 18u + 3 * 65535 * 2);
    EXPECT_EQ(Be16(vcgt, 18), 0u);
    EXPECT_EQ(Be16(vcgt, 18 + 2 * 65534), 65535u);
    EXPECT_EQ(Be16(vcgt, 18 + 2 * 65535), 0u) << "green starts again at 0";
}

// The s15Fixed16 numbers of the sRGB IEC61966-2.1 profile (HP, Microsoft).
TEST(DisplayProfile, SrgbsColorantsAndWhiteAreThoseOfTheSrgbProfile)
{
    const Bytes profile = MakeDisplayProfile(Facts());
    const std::pair<std::string, std::array<std::uint32_t, 3>> expected[] = {
        {"rXYZ", {0x00006FA2, 0x000038F5, 0x00000390}},
        {"gXYZ", {0x00006299, 0x0000B785, 0x000018DA}},
        {"bXYZ", {0x000024A0, 0x00000F84, 0x0000B6CF}},
        {"wtpt", {0x0000F351, 0x00010000, 0x000116CC}},
    };
    for (const auto& [tag, xyz] : expected) {
        const Bytes data = TagData(profile, tag);
        ASSERT_EQ(data.size(), 20u) << tag;
        EXPECT_EQ(TextAt(data, 0, 4), "XYZ ") << tag;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Be32(data, 8 + 4 * i), xyz[i]) << tag << " value " << i;
        }
    }
}

// sRGB's curve in 1024 entries, as that profile has it: entry i is
// 65535 * ((i/1023 + 0.055) / 1.055)^2.4 above 0.04045, (i/1023) / 12.92 below.
TEST(DisplayProfile, SrgbsToneCurveIsATableOf1024Entries)
{
    const Bytes profile = MakeDisplayProfile(Facts());
    for (const char* tag : {"rTRC", "gTRC", "bTRC"}) {
        const Bytes curve = TagData(profile, tag);
        ASSERT_EQ(curve.size(), 12u + 2 * 1024) << tag;
        EXPECT_EQ(TextAt(curve, 0, 4), "curv");
        EXPECT_EQ(Be32(curve, 8), 1024u);
        const std::pair<std::size_t, std::uint32_t> entries[] = {{0, 0},       {1, 5},         {41, 203},
                                                                 {42, 208},    {100, 634},     {512, 14057},
                                                                 {1000, 62233}, {1023, 65535}};
        for (const auto& [i, level] : entries) {
            EXPECT_EQ(Be16(curve, 12 + 2 * i), level) << tag << " entry " << i;
        }
    }
}

// wide.edid's chromaticities (red 696/1024, 328/1024; green 271, 707; blue
// 154, 61; white 320, 337), the matrix to XYZ scaled to the white and adapted
// to D50 with Bradford: computed apart from this code, in double precision.
// Red's Z is below 0, as a wide red's is once adapted. A last bit may round
// either way: within 1 of 65536.
TEST(DisplayProfile, AnEdidsColorantsAreItsPrimariesAdaptedToD50)
{
    const Bytes profile = MakeDisplayProfile(Facts(ColoursOf("wide.edid")));
    const std::pair<std::string, std::array<std::int32_t, 3>> expected[] = {
        {"rXYZ", {0x83A9, 0x3DB9, -0x45}},
        {"gXYZ", {0x4AD0, 0xB160, 0x0AB5}},
        {"bXYZ", {0x285C, 0x10E7, 0xC8BC}},
        {"wtpt", {0xF316, 0x10000, 0x116CA}},
    };
    for (const auto& [tag, xyz] : expected) {
        const Bytes data = TagData(profile, tag);
        ASSERT_EQ(data.size(), 20u) << tag;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(static_cast<std::int32_t>(Be32(data, 8 + 4 * i)), xyz[i], 1) << tag << " value " << i;
        }
    }
    // Gamma 2.2 as u8Fixed8: 563 of 256.
    for (const char* tag : {"rTRC", "gTRC", "bTRC"}) {
        const Bytes curve = TagData(profile, tag);
        EXPECT_EQ(curve, (Bytes{'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33})) << tag;
    }
}

// plain.edid has sRGB's chromaticities to 10 bits, and no gamma: sRGB's curve.
TEST(DisplayProfile, AnEdidWithoutGammaGetsSrgbsCurve)
{
    const Bytes profile = MakeDisplayProfile(Facts(ColoursOf("plain.edid")));
    EXPECT_EQ(Be32(TagData(profile, "rTRC"), 8), 1024u);
    const Bytes red = TagData(profile, "rXYZ");
    EXPECT_NEAR(static_cast<std::int32_t>(Be32(red, 8)), 0x6F3A, 1);
    EXPECT_NEAR(static_cast<std::int32_t>(Be32(red, 12)), 0x38C8, 1);
    EXPECT_NEAR(static_cast<std::int32_t>(Be32(red, 16)), 0x0395, 1);
}

TEST(DisplayProfile, DescriptionIsItsTextInAscii)
{
    const Bytes desc = TagData(MakeDisplayProfile(Facts()), "desc");
    const std::string text = "Kelvara calibration of KLV Wide 27, 2026-12-18";
    ASSERT_EQ(desc.size(), 12 + text.size() + 1 + 4 + 4 + 2 + 1 + 67);
    EXPECT_EQ(Be32(desc, 8), text.size() + 1);
    EXPECT_EQ(TextAt(desc, 12, text.size() + 1), text + '\0');
    for (std::size_t at = 12 + text.size() + 1; at < desc.size(); ++at) {
        EXPECT_EQ(desc[at], 0) << "byte " << at << " of the Unicode and ScriptCode parts";
    }
}

TEST(DisplayProfile, DescriptionNamesTheMonitorAndTheDate)
{
    EXPECT_EQ(ProfileDescription("KLV Wide 27", {2026, 3, 5}), "Kelvara calibration of KLV Wide 27, 2026-03-05");
    EXPECT_EQ(ProfileDescription("", {2026, 12, 18}), "Kelvara calibration, 2026-12-18");
    EXPECT_EQ(MonitorNameOfEdid(EdidOf("wide.edid")), "KLV Wide 27");
    EXPECT_EQ(MonitorNameOfEdid(EdidOf("plain.edid")), "ABC 00FF");
    Edid nameless = EdidOf("plain.edid");
    nameless.manufacturer.clear();
    EXPECT_EQ(MonitorNameOfEdid(nameless), "");
}

struct NoGamut {
    const char* what;
    Chromaticity Edid::*point;
    Chromaticity value;
    std::string reason;
};

TEST(DisplayProfile, ChromaticitiesThatMakeNoGamutAreRefused)
{
    const NoGamut cases[] = {
        {"blue y 0", &Edid::blue, {0.15, 0}, "chromaticities that give no colour: blue 0.1500, 0.0000"},
        {"red x 0", &Edid::red, {0, 0.33}, "chromaticities that give no colour: red 0.0000, 0.3300"},
        {"green beyond x + y = 1", &Edid::green, {0.6, 0.5}, "chromaticities that give no colour: green 0.6000, 0.5000"},
        {"white outside", &Edid::white, {0.7, 0.25},
         "chromaticities that make no gamut: the white point 0.7000, 0.2500 lies outside the primaries' triangle"},
        {"white on a primary", &Edid::white, {0.6396484375, 0.330078125},
         "chromaticities that make no gamut: the white point 0.6396, 0.3301 lies outside the primaries' triangle"},
        {"all primaries on one line", &Edid::green, {0.3955078125, 0.1953125},
         "chromaticities that make no gamut: the white point 0.3125, 0.3291 lies outside the primaries' triangle"},
    };
    for (const NoGamut& c : cases) {
        Edid edid = EdidOf("plain.edid");
        edid.*c.point = c.value;
        std::string reason;
        EXPECT_FALSE(ColoursOfEdid(edid, reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

// ---- the whole profile read back by Little CMS

struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using LcmsProfile = std::unique_ptr<void, CloseProfile>;

LcmsProfile OpenWithLcms(const Bytes& profile)
{
    return LcmsProfile(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
}

void ExpectXyz(const LcmsProfile& profile, cmsTagSignature tag, const XyzNumber& expected, const char* what)
{
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), tag));
    ASSERT_NE(xyz, nullptr) << what;
    EXPECT_NEAR(xyz->X, expected.X, 0.5 / 65536) << what;
    EXPECT_NEAR(xyz->Y, expected.Y, 0.5 / 65536) << what;
    EXPECT_NEAR(xyz->Z, expected.Z, 0.5 / 65536) << what;
}

TEST(DisplayProfileLcms, LittleCmsReadsTheCurvesOfTheVcgt)
{
    CurvePlanes curves;
    for (int plane = 0; plane < 3; ++plane) {
        for (std::uint32_t i = 0; i < 1024; ++i) {
            curves[plane].push_back(static_cast<std::uint16_t>(std::lround(65535 * std::pow(i / 1023.0, 1 + plane * 0.4))));
        }
    }
    const LcmsProfile profile = OpenWithLcms(MakeDisplayProfile(Facts(SrgbColours(), curves)));
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetEncodedICCversion(profile.get()), 0x02400000u);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigXYZData);
    const auto* const* vcgt = static_cast<cmsToneCurve* const*>(cmsReadTag(profile.get(), cmsSigVcgtTag));
    ASSERT_NE(vcgt, nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        ASSERT_EQ(cmsGetToneCurveEstimatedTableEntries(vcgt[plane]), 1024u) << "plane " << plane;
        const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(vcgt[plane]);
        for (std::size_t i = 0; i < 1024; ++i) {
            ASSERT_EQ(table[i], curves[plane][i]) << "plane " << plane << " entry " << i;
        }
    }
}

TEST(DisplayProfileLcms, LittleCmsReadsTheColoursAndTheDescription)
{
    const DisplayColours wide = ColoursOf("wide.edid");
    const LcmsProfile profile = OpenWithLcms(MakeDisplayProfile(Facts(wide)));
    ASSERT_TRUE(profile);
    ExpectXyz(profile, cmsSigRedColorantTag, wide.red, "red");
    ExpectXyz(profile, cmsSigGreenColorantTag, wide.green, "green");
    ExpectXyz(profile, cmsSigBlueColorantTag, wide.blue, "blue");
    ExpectXyz(profile, cmsSigMediaWhitePointTag, wide.white, "white");
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), tag));
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), 563 / 256.0, 0.01);
    }
    char description[128] = {};
    cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, "Kelvara calibration of KLV Wide 27, 2026-12-18");
}

// Little CMS makes its own profile of the same chromaticities: its colorants
// agree with ours to within what its D50 and rounding differ by.
TEST(DisplayProfileLcms, ColorantsAgreeWithThoseLittleCmsComputes)
{
    const Edid edid = EdidOf("wide.edid");
    const cmsCIExyY white = {edid.white.x, edid.white.y, 1};
    const cmsCIExyYTRIPLE primaries = {{edid.red.x, edid.red.y, 1}, {edid.green.x, edid.green.y, 1},
                                       {edid.blue.x, edid.blue.y, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const LcmsProfile reference(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(gamma);
    ASSERT_TRUE(reference);
    const DisplayColours ours = ColoursOf("wide.edid");
    const std::pair<cmsTagSignature, XyzNumber> colorants[] = {
        {cmsSigRedColorantTag, ours.red}, {cmsSigGreenColorantTag, ours.green}, {cmsSigBlueColorantTag, ours.blue}};
    for (const auto& [tag, xyz] : colorants) {
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference.get(), tag));
        ASSERT_NE(theirs, nullptr);
        EXPECT_NEAR(theirs->X, xyz.X, 2e-4);
        EXPECT_NEAR(theirs->Y, xyz.Y, 2e-4);
        EXPECT_NEAR(theirs->Z, xyz.Z, 2e-4);
    }
}

}  // namespace
}  // namespace kelvara
