// Numbering the monitors, finding the one /MONITOR: names, and whole runs
// that list or choose monitors on the fake display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/Monitors.h"
#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

MonitorInfo At(const char* name, int x, int y, bool primary = false)
{
    return MonitorInfo{name, x, y, 1024, 768, 256, primary};
}

std::vector<std::string> NamesOf(const std::vector<MonitorInfo>& monitors)
{
    std::vector<std::string> names;
    for (const MonitorInfo& monitor : monitors) {
        names.push_back(monitor.name);
    }
    return names;
}

struct OrderCase {
    const char* name;
    std::vector<MonitorInfo> given;  // in the platform's order
    std::vector<std::string> numbered;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class MonitorOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MonitorOrder, NumbersThePrimaryFirstThenLeftToRightThenTopToBottom)
{
    EXPECT_EQ(NamesOf(OrderMonitors(GetParam().given)), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorOrder,
    ::testing::Values(
        OrderCase{"PrimaryOnTheRight", {At("A", 0, 0), At("B", 2048, 0), At("P", 1024, 0, true)}, {"P", "A", "B"}},
        OrderCase{"NoPrimaryTakesTheTopLeftFirst", {At("C", 2048, 0), At("A", 0, 0), At("B", 1024, 0)},
                  {"A", "B", "C"}},
        OrderCase{"LeftOfTheOriginComesFirst", {At("A", 0, 0), At("L", -1024, 0)}, {"L", "A"}},
        OrderCase{"ColumnTopToBottom", {At("Low", 0, 768), At("High", 0, 0), At("Right", 1024, 0)},
                  {"High", "Low", "Right"}},
        OrderCase{"OneMonitor", {At("Only", 0, 0, true)}, {"Only"}},
        OrderCase{"None", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FindCase {
    const char* name;
    std::string which;
    std::optional<std::string> found;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class MonitorFind : public ::testing::TestWithParam<FindCase> {};

// Ordered already: \\.\DISPLAY1, then DP-1, then \\.\DISPLAY12.
TEST_P(MonitorFind, TakesANumberOrANameWithoutRegardToAsciiCase)
{
    const std::vector<MonitorInfo> ordered{At("\\\\.\\DISPLAY1", 0, 0, true), At("DP-1", 1024, 0),
                                           At("\\\\.\\DISPLAY12", 2048, 0)};
    const std::optional<MonitorInfo> found = FindMonitor(ordered, GetParam().which);
    ASSERT_EQ(found.has_value(), GetParam().found.has_value());
    if (found) {
        EXPECT_EQ(found->name, *GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, MonitorFind,
    ::testing::Values(FindCase{"FirstNumber", "1", "\\\\.\\DISPLAY1"},
                      FindCase{"LastNumber", "3", "\\\\.\\DISPLAY12"},
                      FindCase{"NumberWithLeadingZero", "02", "DP-1"},
                      FindCase{"NumberZero", "0", std::nullopt},
                      FindCase{"NumberPastTheLast", "4", std::nullopt},
                      FindCase{"HugeNumber", "99999999999999999999", std::nullopt},
                      FindCase{"NameAsListed", "DP-1", "DP-1"},
                      FindCase{"NameInOtherCase", "dp-1", "DP-1"},
                      FindCase{"DeviceName", "\\\\.\\DISPLAY12", "\\\\.\\DISPLAY12"},
                      FindCase{"DeviceNameWithoutPrefix", "display12", "\\\\.\\DISPLAY12"},
                      FindCase{"PrefixOfAName", "DISPLAY", std::nullopt},
                      FindCase{"NameWithMoreAfterIt", "DP-12", std::nullopt},
                      FindCase{"NonAsciiIsNotFolded", "d\xC3\xA9", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

std::string Listing(const GammaRamp& ramp) { return ExpectedListing(ramp); }

// Three monitors in the platform's order, the primary in the middle; each
// screen holds its own ramp, and GetDC's screen yet another.
class MonitorRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = LinearRamp(1);
        Display().monitors = {
            {MonitorInfo{"DUMMY2", 2048, 0, 1280, 1024, 1024, false}, LinearRamp(2)},
            {MonitorInfo{"DUMMY0", 1024, 0, 1024, 768, 256, true}, LinearRamp(3)},
            {MonitorInfo{"DUMMY1", 0, 0, 800, 600, 4096, false}, DistinctRamp()},
        };
    }
    void ExpectMonitorRamps(const GammaRamp& dummy2, const GammaRamp& dummy0, const GammaRamp& dummy1)
    {
        EXPECT_EQ(Listing(Display().monitors[0].ramp), Listing(dummy2)) << "DUMMY2";
        EXPECT_EQ(Listing(Display().monitors[1].ramp), Listing(dummy0)) << "DUMMY0";
        EXPECT_EQ(Listing(Display().monitors[2].ramp), Listing(dummy1)) << "DUMMY1";
        EXPECT_EQ(Listing(Display().deviceRamp), Listing(LinearRamp(1))) << "the default screen";
    }
    void TearDown() override
    {
        EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls) << "every screen is released";
        EXPECT_EQ(Files().openFiles, 0);
    }
    TempFolder folder;
};

TEST_F(MonitorRuns, MonitorsListsEachMonitorInTheToolsNumbering)
{
    const RunResult run = RunWithFakes({"/monitors", "ignored.dat"});
    EXPECT_EQ(run.output, kBanner +
                              "1: DUMMY0 1024x768+1024+0 gamma 256 primary \r\n"
                              "2: DUMMY1 800x600+0+0 gamma 4096 \r\n"
                              "3: DUMMY2 1280x1024+2048+0 gamma 1024 \r\n" +
                              kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().getDcCalls, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The marks follow the primary's word, in a fixed order, before the line's last space.
TEST_F(MonitorRuns, MonitorsMarksHdrAndNoGammaAtTheEndOfTheLine)
{
    Display().monitors[0].info.advancedColor = AdvancedColor::hdr;
    Display().monitors[1].info.noGammaRamp = true;
    Display().monitors[2].info.advancedColor = AdvancedColor::hdr;
    Display().monitors[2].info.noGammaRamp = true;
    const RunResult run = RunWithFakes({"/MONITORS"});
    EXPECT_EQ(run.output, kBanner +
                              "1: DUMMY0 1024x768+1024+0 gamma 256 primary no-gamma \r\n"
                              "2: DUMMY1 800x600+0+0 gamma 4096 hdr no-gamma \r\n"
                              "3: DUMMY2 1280x1024+2048+0 gamma 1024 hdr \r\n" +
                              kEnd);
    EXPECT_EQ(run.status, 0);
}

// SDR with automatic colour management is not HDR: " acm" in HDR's place.
TEST_F(MonitorRuns, MonitorsMarksColourManagedSdrApartFromHdr)
{
    Display().monitors[0].info.advancedColor = AdvancedColor::wcg;  // DUMMY2
    Display().monitors[0].info.noGammaRamp = true;
    Display().monitors[1].info.advancedColor = AdvancedColor::wcg;  // DUMMY0
    Display().monitors[2].info.advancedColor = AdvancedColor::hdr;  // DUMMY1
    const RunResult run = RunWithFakes({"/MONITORS"});
    EXPECT_EQ(run.output, kBanner +
                              "1: DUMMY0 1024x768+1024+0 gamma 256 primary acm \r\n"
                              "2: DUMMY1 800x600+0+0 gamma 4096 hdr \r\n"
                              "3: DUMMY2 1280x1024+2048+0 gamma 1024 acm no-gamma \r\n" +
                              kEnd);
    EXPECT_EQ(run.status, 0);
}

TEST_F(MonitorRuns, MonitorsWithoutADisplayFails)
{
    Display().monitorsAvailable = false;
    const RunResult run = RunWithFakes({"/MONITORS"});
    EXPECT_EQ(run.output, kBanner + kNoMonitors);
    EXPECT_EQ(run.status, 1);
}

TEST_F(MonitorRuns, MonitorsWithNoMonitorListsNone)
{
    Display().monitors.clear();
    const RunResult run = RunWithFakes({"/MONITORS"});
    EXPECT_EQ(run.output, kBanner + kEnd);
    EXPECT_EQ(run.status, 0);
}

TEST_F(MonitorRuns, WriteByNumberSavesThatMonitorsRamp)
{
    const RunResult run = RunWithFakes({"/WRITE", "/MONITOR:2", "second.dat"});
    EXPECT_EQ(run.output, Head("/WRITE", "second.dat", "DUMMY1") + kGotRamp + kWroteFile + Listing(DistinctRamp()) +
                              kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes("second.dat"), DumpBytes(DistinctRamp()));
}

TEST_F(MonitorRuns, SetByNameLoadsThatMonitorAndNoOther)
{
    WriteBytes("ramp.dat", DumpBytes(LinearRamp(200)));
    const RunResult run = RunWithFakes({"/set", "ramp.dat", "/monitor:dummy2"});
    EXPECT_EQ(run.output, Head("/SET", "ramp.dat", "DUMMY2") + kFakeSetLines + Listing(LinearRamp(200)) + kEnd);
    EXPECT_EQ(run.status, 0);
    ExpectMonitorRamps(LinearRamp(200), LinearRamp(3), DistinctRamp());
}

TEST_F(MonitorRuns, WithoutTheOptionTheDefaultScreenIsUsed)
{
    WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(200)));
    const RunResult run = RunWithFakes({"/SET"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("Used monitor:"), std::string::npos);
    EXPECT_EQ(Display().createDcCalls, 0);
    EXPECT_EQ(Listing(Display().deviceRamp), Listing(LinearRamp(200)));
    EXPECT_EQ(Listing(Display().monitors[0].ramp), Listing(LinearRamp(2)));
}

TEST_F(MonitorRuns, AMonitorWordOnACommandWithoutARampIsIgnored)
{
    const RunResult run = RunWithFakes({"/LIST", "/MONITOR:9"});
    EXPECT_EQ(run.output, Head("/LIST") + Listing(GammaRamp{}) + kEnd);
    EXPECT_EQ(run.status, 0);
}

// Not the option: a mistyped one, as no file has that name.
TEST_F(MonitorRuns, AWordWithoutTheColonIsNoMonitorOption)
{
    const RunResult run = RunWithFakes({"/SET", "/MONITOR", "/MONITOR:1"});
    EXPECT_EQ(run.output, kBanner + WordLine("/SET") + "Unknown option /MONITOR!\r\n");
    EXPECT_EQ(run.status, 1);
}

struct RefusedCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> arrange;
    std::string lines;  // what follows the argument line
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedMonitor : public MonitorRuns, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMonitor, EndsWithStatusOneAndTouchesNothing)
{
    WriteBytes("ramp.dat", DumpBytes(LinearRamp(200)));
    if (GetParam().arrange) {
        GetParam().arrange();
    }
    const RunResult run = RunWithFakes(GetParam().arguments);
    EXPECT_EQ(run.output, kBanner + WordLine(*GetParam().arguments[0]) + GetParam().lines);
    EXPECT_EQ(run.status, 1);
    ExpectMonitorRamps(LinearRamp(2), LinearRamp(3), DistinctRamp());
    EXPECT_EQ(Display().setRampCalls, 0);
    EXPECT_EQ(Display().getDcCalls, 0);
    EXPECT_EQ(ReadBytes("ramp.dat"), DumpBytes(LinearRamp(200)));
    EXPECT_FALSE(std::filesystem::exists("ClorsRamp.dat"));
}

const std::string kRampFileLine = FileLine("ramp.dat");
const std::string kDefaultFileLine = FileLine(kDefaultFile);

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedMonitor,
    ::testing::Values(
        RefusedCase{"NumberPastTheLast", {"/SET", "ramp.dat", "/MONITOR:4"}, nullptr,
                    kRampFileLine + NotThere("4")},
        RefusedCase{"UnknownName", {"/WRITE", "/MONITOR:HDMI-9", "ramp.dat"}, nullptr,
                    kRampFileLine + NotThere("HDMI-9")},
        RefusedCase{"NoDisplayToAsk", {"/WRITE", "/MONITOR:1"}, [] { Display().monitorsAvailable = false; },
                    kDefaultFileLine + NotThere("1")},
        RefusedCase{"GivenTwice", {"/SET", "/MONITOR:1", "ramp.dat", "/monitor:1"}, nullptr,
                    GivenTwice("/MONITOR:")},
        RefusedCase{"EmptyAfterTheColon", {"/WRITE", "/Monitor:"}, nullptr,
                    NeedsAValue("/MONITOR:")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
