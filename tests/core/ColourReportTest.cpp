#include <gtest/gtest.h>

#include <string>

#include "display/ColourReport.h"
#include "fake/FakeDisplayCalls.h"
#include "fake/RunCapture.h"

namespace kelvara::fake {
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
        ReportIcmAndProfile(screen);
    });
    EXPECT_EQ(output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ColourReport,
    ::testing::Values(
        ReportCase{"Everything", [](FakeDisplay&) {},
                   "CMM used!\r\nICM mode = ON \r\nCurrent profile: sRGB Color Space Profile.icm \r\n"},
        ReportCase{"CmmAnswersZero", [](FakeDisplay& d) { d.selectCmmAnswer = 0; },
                   "ICM mode = ON \r\nCurrent profile: sRGB Color Space Profile.icm \r\n"},
        ReportCase{"CmmAnswersTwo", [](FakeDisplay& d) { d.selectCmmAnswer = 2; },
                   "ICM mode = ON \r\nCurrent profile: sRGB Color Space Profile.icm \r\n"},
        ReportCase{"IcmStaysOff", [](FakeDisplay& d) { d.icmSwitchesOn = false; },
                   "CMM used!\r\nICM mode = OFF \r\nCurrent profile: sRGB Color Space Profile.icm \r\n"},
        ReportCase{"NoColourSpaceRecord", [](FakeDisplay& d) { d.profileName.reset(); },
                   "CMM used!\r\nICM mode = ON \r\nCurrent profile: (null) \r\n"},
        ReportCase{"EmptyProfileName", [](FakeDisplay& d) { d.profileName = u""; },
                   "CMM used!\r\nICM mode = ON \r\nCurrent profile:  \r\n"},
        ReportCase{"NonAsciiProfileName", [](FakeDisplay& d) { d.profileName = u"Écran \U0001F5A5.icc"; },
                   "CMM used!\r\nICM mode = ON \r\nCurrent profile: \xC3\x89" "cran \xF0\x9F\x96\xA5.icc \r\n"},
        ReportCase{"ProfileNameThatCannotBeConverted", [](FakeDisplay& d) { d.profileName = u"bad\xD800.icc"; },
                   "CMM used!\r\nICM mode = ON \r\nCurrent profile: (null) \r\n"},
        ReportCase{"NoScreen", [](FakeDisplay& d) { d.screenAvailable = false; },
                   "CMM used!\r\nICM mode = OFF \r\nCurrent profile: (null) \r\n"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
