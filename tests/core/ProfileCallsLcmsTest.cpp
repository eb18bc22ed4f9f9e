// The Linux profile calls on real profile files: Little CMS hands over the
// vcgt tag's bytes exactly as the file holds them, and says when there are none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CalibrationFixtures.h"
#include "support/TestRamps.h"
#include "ramp/ProfileCalls.h"
#include "ramp/ProfileCurves.h"

namespace kelvara::fake {

using namespace support;
namespace {

// What the calls make of one profile; the rest stays unset when it does not open.
struct Reading {
    bool opened = false;
    bool asked = false;
    bool present = false;
    bool read = false;
    std::vector<unsigned char> tag;
};

Reading ReadVcgt(const std::vector<unsigned char>& profileBytes)
{
    Reading reading;
    const ProfileHandle profile = lcmsProfileCalls.OpenColorProfileW(profileBytes);
    reading.opened = profile != nullptr;
    if (!reading.opened) {
        return reading;
    }
    reading.asked = lcmsProfileCalls.IsColorProfileTagPresent(profile, kVcgtTag, reading.present);
    reading.read = lcmsProfileCalls.GetColorProfileElement(profile, kVcgtTag, reading.tag);
    lcmsProfileCalls.CloseColorProfile(profile);
    return reading;
}

// The .vcgt fixtures were cut from the profiles at the offset and size of their tag directory.
TEST(ProfileCallsLcms, TheVcgtTagComesAsStored)
{
    for (const std::string name : {"table256", "table1024"}) {
        const Reading reading = ReadVcgt(FixtureData(name + ".icc"));
        ASSERT_TRUE(reading.opened) << name;
        EXPECT_TRUE(reading.asked && reading.present) << name;
        EXPECT_TRUE(reading.read) << name;
        EXPECT_EQ(reading.tag, FixtureData(name + ".vcgt")) << name;
    }
    EXPECT_EQ(ReadVcgt(FixtureData("table256.icc")).tag.size(), 1554u) << "18 bytes of header, 3 x 256 x 2 of entries";
}

TEST(ProfileCallsLcms, AProfileWithoutVcgtHasNone)
{
    const Reading reading = ReadVcgt(FixtureData("base.icc"));
    ASSERT_TRUE(reading.opened);
    EXPECT_TRUE(reading.asked);
    EXPECT_FALSE(reading.present);
    EXPECT_FALSE(reading.read);
}

TEST(ProfileCallsLcms, WhatIsNoProfileDoesNotOpen)
{
    const std::vector<unsigned char> profile = FixtureData("table256.icc");
    EXPECT_FALSE(ReadVcgt(FixtureData("table256.cal")).opened);
    EXPECT_FALSE(ReadVcgt(FixtureData("table256.icc.dispwin.dat")).opened);
    EXPECT_FALSE(ReadVcgt({}).opened);
    const std::vector<unsigned char> header(profile.begin(), profile.begin() + 100);
    EXPECT_FALSE(ReadVcgt(header).opened) << "cut in its header";
}

// Little CMS leaves out of the directory a tag that reaches past the end of
// the bytes (measured), so no byte past the cut is handed over.
TEST(ProfileCallsLcms, AProfileCutInsideItsVcgtTagHasNone)
{
    const std::vector<unsigned char> profile = FixtureData("table256.icc");
    const std::vector<unsigned char> cut(profile.begin(), profile.begin() + 1000);
    const Reading reading = ReadVcgt(cut);
    ASSERT_TRUE(reading.opened);
    EXPECT_FALSE(reading.present);
    EXPECT_FALSE(reading.read);
}

// Through the real library, as a load will read them.
TEST(ProfileCallsLcms, ProfilesMadeByArgyllGiveTheRampDispwinLoads)
{
    for (const std::string name : {"table256", "table1024"}) {
        const DecodedCurves curves = CurvesOf(ReadProfileCurves(lcmsProfileCalls, FixtureData(name + ".icc")));
        EXPECT_TRUE(RampsWithin(curves.ramp, DispwinRamp(name + ".icc"), kDispwinTolerance)) << name;
    }
    EXPECT_EQ(ReasonOf(ReadProfileCurves(lcmsProfileCalls, FixtureData("base.icc"))),
              "ICC profile without a vcgt tag: it holds no calibration curves");
}

// The fixtures' 'desc' tag, as `iccdump -v 3 -t desc` shows it: ASCII only.
TEST(ProfileCallsLcms, TheDescriptionComesFromTheDescTag)
{
    const std::vector<unsigned char> bytes = FixtureData("base.icc");
    const ProfileHandle profile = lcmsProfileCalls.OpenColorProfileW(bytes);
    ASSERT_NE(profile, nullptr);
    std::u16string description;
    EXPECT_TRUE(lcmsProfileCalls.GetColorProfileDescription(profile, description));
    lcmsProfileCalls.CloseColorProfile(profile);
    EXPECT_EQ(description, u"Interchangeable with Adobe RGB (1998)");
}

}  // namespace
}  // namespace kelvara::fake
