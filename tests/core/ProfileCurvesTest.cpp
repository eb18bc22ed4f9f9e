// Reading a profile's calibration curves through the profile calls: what is
// asked of the library, each way it can fail, and the profile closed after.
#include <gtest/gtest.h>

#include <vector>

#include "core/CalibrationFixtures.h"
#include "fakes/FakeProfileCalls.h"
#include "support/TestRamps.h"
#include "ramp/ProfileCurves.h"

namespace kelvara::fake {

using namespace support;
namespace {

// One channel of two 8-bit entries, 0 and 255: the straight line i * 257.
const std::vector<unsigned char> kLineTag = {'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 0,
                                             0,   1,   0,   2,   0, 1, 0x00, 0xFF};
const std::vector<unsigned char> kProfileBytes = {'a', 'c', 's', 'p', 1, 2, 3};

class ProfileCurves : public ::testing::Test {
protected:
    void SetUp() override { Profiles() = FakeProfiles{}; }
};

TEST_F(ProfileCurves, TheVcgtTagIsAskedForAndDecoded)
{
    Profiles().vcgtTag = kLineTag;
    const DecodedCurves curves = CurvesOf(ReadProfileCurves(fakeProfileCalls, kProfileBytes));
    EXPECT_TRUE(RampsWithin(curves.ramp, LinearRamp(257), 0));
    EXPECT_EQ(curves.description, "vcgt table: 1 channel, 2 entries of 8 bits");
    EXPECT_EQ(Profiles().openedBytes, kProfileBytes);
    EXPECT_EQ(Profiles().askedTags, (std::vector<std::uint32_t>{0x76636774, 0x76636774})) << "'vcgt', big-endian";
    EXPECT_EQ(Profiles().openProfiles, 0);
}

TEST_F(ProfileCurves, EachFailureIsRefusedWithItsReasonAndTheProfileClosed)
{
    struct Failure {
        const char* what;
        void (*order)(FakeProfiles&);
        const char* reason;
    };
    const Failure failures[] = {
        {"not a profile", [](FakeProfiles& p) { p.openFails = true; },
         "ICC profile that the colour library cannot open"},
        {"no vcgt tag", [](FakeProfiles& p) { p.vcgtTag.reset(); },
         "ICC profile without a vcgt tag: it holds no calibration curves"},
        {"tags cannot be asked", [](FakeProfiles& p) { p.presenceFails = true; },
         "ICC profile whose tags cannot be read"},
        {"tag cannot be read", [](FakeProfiles& p) { p.readFails = true; },
         "ICC profile whose vcgt tag cannot be read"},
        {"tag malformed", [](FakeProfiles& p) { p.vcgtTag->pop_back(); },
         "vcgt table size mismatch: 1 channel of 2 entries of 1 byte need 20 bytes, the tag holds 19"},
    };
    for (const Failure& failure : failures) {
        Profiles() = FakeProfiles{};
        Profiles().vcgtTag = kLineTag;
        failure.order(Profiles());
        EXPECT_EQ(ReasonOf(ReadProfileCurves(fakeProfileCalls, kProfileBytes)), failure.reason) << failure.what;
        EXPECT_EQ(Profiles().openProfiles, 0) << failure.what;
    }
}

}  // namespace
}  // namespace kelvara::fake
