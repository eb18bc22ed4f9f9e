#include <gtest/gtest.h>

#include <string>

#include "display/ColourReport.h"
#include "driver/ProfileReport.h"
#include "fakes/FakeProfileCalls.h"
#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/RunCapture.h"

namespace kelvara::fake {

using namespace support;
namespace {

struct ReportCase {
    const char* name;
    void (*arrange)(FakeDisplay&);
    std::string expected;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ColourReport : public ::testing::TestWithParam<ReportCase> {
protected:
    void SetUp() override { ResetFakes(); }
};

TEST_P(ColourReport, PrintsTheStateOfTheScreen)
{
    GetParam().arrange(Display());
    const std::string output = CaptureStdout([] {
        ReportCmmSelection(fakeDisplayCalls);
        const ScreenContext screen(fakeDisplayCalls);
        ReportIcmAndProfile(fakeProfileCalls, nullptr, screen);
    });
    EXPECT_EQ(output, GetParam().expected);
    EXPECT_EQ(Profiles().openProfiles, 0) << "a stored profile is closed again";
}

// The display's property is read, and the profile library loaded, only when
// the colour space names no file.
TEST(ColourReportStoredProfile, IsAskedForOnlyWhenNoFileIsNamed)
{
    ResetFakes();
    Display().storedProfile = {{0x61}};
    CaptureStdout([] {
        const ScreenContext screen(fakeDisplayCalls);
        ReportIcmAndProfile(fakeProfileCalls, nullptr, screen);
    });
    EXPECT_EQ(Display().storedProfileCalls, 0);
    EXPECT_EQ(Profiles().openedBytes, std::vector<unsigned char>{});
}

INSTANTIATE_TEST_SUITE_P(
    States, ColourReport,
    ::testing::Values(
        ReportCase{"Everything", [](FakeDisplay&) {},
                   kFakeReport},
        ReportCase{"CmmAnswersZero", [](FakeDisplay& d) { d.selectCmmAnswer = 0; },
                   kIcmOn + ProfileLine(kFakeProfile)},
        ReportCase{"CmmAnswersTwo", [](FakeDisplay& d) { d.selectCmmAnswer = 2; },
                   kIcmOn + ProfileLine(kFakeProfile)},
        ReportCase{"IcmStaysOff", [](FakeDisplay& d) { d.icmSwitchesOn = false; },
                   kCmmUsed + kIcmOff + ProfileLine(kFakeProfile)},
        ReportCase{"NoColourSpaceRecord", [](FakeDisplay& d) { d.profileName.reset(); },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)},
        ReportCase{"EmptyProfileName", [](FakeDisplay& d) { d.profileName = u""; },
                   kCmmUsed + kIcmOn + ProfileLine("")},
        ReportCase{"NonAsciiProfileName", [](FakeDisplay& d) { d.profileName = u"Écran \U0001F5A5.icc"; },
                   kCmmUsed + kIcmOn + ProfileLine("\xC3\x89" "cran \xF0\x9F\x96\xA5.icc")},
        ReportCase{"ProfileNameThatCannotBeConverted", [](FakeDisplay& d) { d.profileName = u"bad\xD800.icc"; },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)},
        ReportCase{"NoScreen", [](FakeDisplay& d) { d.screenAvailable = false; },
                   kCmmUsed + kIcmOff + ProfileLine(kNoProfile)},
        ReportCase{"StoredProfileWhenNoFileIsNamed",
                   [](FakeDisplay& d) {
                       d.profileName.reset();
                       d.storedProfile = {{0x61, 0x63, 0x73, 0x70}};
                       Profiles().description = u"Bureau \u00C9cran";
                   },
                   kCmmUsed + kIcmOn + ProfileLine("Bureau \xC3\x89" "cran")},
        ReportCase{"NamedFileBeforeTheStoredProfile",
                   [](FakeDisplay& d) {
                       d.storedProfile = {{0x61, 0x63, 0x73, 0x70}};
                       Profiles().description = u"Stored";
                   },
                   kFakeReport},
        ReportCase{"StoredProfileThatDoesNotOpen",
                   [](FakeDisplay& d) {
                       d.profileName.reset();
                       d.storedProfile = {{0x00}};
                       Profiles().description = u"Stored";
                       Profiles().openFails = true;
                   },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)},
        // The profile of the display's colour mode comes before the colour space's, and its none is final.
        ReportCase{"ProfileOfTheColourModeFirst",
                   [](FakeDisplay& d) {
                       d.modeProfile = ModeProfile::named;
                       d.modeProfileName = u"Kelvara Écran MHC2.icm";
                   },
                   kCmmUsed + kIcmOn + ProfileLine("Kelvara \xC3\x89" "cran MHC2.icm")},
        ReportCase{"NoProfileInTheColourMode",
                   [](FakeDisplay& d) {
                       d.modeProfile = ModeProfile::none;
                       d.storedProfile = {{0x61, 0x63, 0x73, 0x70}};
                       Profiles().description = u"Stored";
                   },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)},
        ReportCase{"ColourModeNotAsked", [](FakeDisplay& d) { d.modeProfile = ModeProfile::notAsked; },
                   kFakeReport},
        ReportCase{"ProfileOfTheColourModeThatCannotBeConverted",
                   [](FakeDisplay& d) {
                       d.modeProfile = ModeProfile::named;
                       d.modeProfileName = u"bad\xD800.icm";
                   },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)},
        ReportCase{"StoredProfileWithoutDescription",
                   [](FakeDisplay& d) {
                       d.profileName.reset();
                       d.storedProfile = {{0x61, 0x63, 0x73, 0x70}};
                   },
                   kCmmUsed + kIcmOn + ProfileLine(kNoProfile)}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
