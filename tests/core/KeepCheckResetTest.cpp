// /CHECK, /RESET and /KEEP on the fake display, real files and fake waits:
// whole transcripts, and what each leaves on every monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"

namespace kelvara::fake {

using namespace support;
namespace {

GammaRamp RampOf(const std::function<int(int)>& red, const std::function<int(int)>& green,
                 const std::function<int(int)>& blue)
{
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(red(i));
        ramp.green[i] = static_cast<std::uint16_t>(green(i));
        ramp.blue[i] = static_cast<std::uint16_t>(blue(i));
    }
    return ramp;
}

// What the tests' dump files hold: three different lines.
int FileRed(int i) { return i * 200 + 5; }
int FileGreen(int i) { return i * 240 + 11; }
int FileBlue(int i) { return i * 180 + 3; }
GammaRamp FileRamp() { return RampOf(FileRed, FileGreen, FileBlue); }

// What the monitors and the whole screen hold before a run.
std::function<int(int)> Times(int step)
{
    return [step](int i) { return i * step; };
}
GammaRamp FirstMonitorRamp() { return RampOf(Times(256), Times(256), Times(256)); }
GammaRamp SecondMonitorRamp() { return RampOf(Times(100), Times(101), Times(102)); }
GammaRamp WholeScreenRamp() { return RampOf(Times(128), Times(129), Times(130)); }

// A dump file's bytes, value by value, little-endian, red then green then blue.
std::string Packed(const std::function<int(int)>& red, const std::function<int(int)>& green,
                   const std::function<int(int)>& blue)
{
    std::string bytes;
    for (const auto* plane : {&red, &green, &blue}) {
        for (int i = 0; i < 256; ++i) {
            const int value = (*plane)(i);
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>(value >> 8);
        }
    }
    return bytes;
}
std::string FileBytes() { return Packed(FileRed, FileGreen, FileBlue); }

// The listing's 258 lines, written from the planes' numbers.
std::string Rows(const std::function<int(int)>& red, const std::function<int(int)>& green,
                 const std::function<int(int)>& blue)
{
    return ListingOf([&](int i) { return ListingRow{red(i), green(i), blue(i)}; });
}
std::string FileRows() { return Rows(FileRed, FileGreen, FileBlue); }
std::string LinearRows() { return Rows(Times(257), Times(257), Times(257)); }

::testing::AssertionResult Holds(const GammaRamp& actual, const GammaRamp& expected)
{
    const RampPlane* a[] = {&actual.red, &actual.green, &actual.blue};
    const RampPlane* e[] = {&expected.red, &expected.green, &expected.blue};
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < 256; ++i) {
            if ((*a[plane])[i] != (*e[plane])[i]) {
                return ::testing::AssertionFailure() << "plane " << plane << " entry " << i << " is "
                                                     << (*a[plane])[i] << ", expected " << (*e[plane])[i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// What /KEEP prints before it starts watching: the lines of /SET.
std::string KeepStart(const std::string& fileName, const std::string& monitor = "")
{
    return Head("/KEEP", fileName, monitor) + kFakeSetLines + FileRows() + kEnd;
}

FakeMonitor& MonitorNamed(const std::string& name)
{
    for (FakeMonitor& monitor : Display().monitors) {
        if (monitor.info.name == name) {
            return monitor;
        }
    }
    throw std::runtime_error("no monitor " + name);
}

// Two monitors, DP-1 the primary (monitor 1) and HDMI-1 right of it
// (monitor 2), listed by the platform in the other order; the whole
// screen's ramp (GetDC) is separate from both.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = WholeScreenRamp();
        Display().monitors = {
            {{"HDMI-1", 1920, 0, 1920, 1080, 256, false}, SecondMonitorRamp()},
            {{"DP-1", 0, 0, 1920, 1080, 256, true}, FirstMonitorRamp()},
        };
        WriteBytes("day.dat", FileBytes());
    }
    void TearDown() override
    {
        EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls) << "every screen context is released";
        EXPECT_EQ(Files().openFiles, 0) << "every file is closed";
        EXPECT_FALSE(Wait().waitedWithoutHandler) << "a stop request must not end the process in a wait";
    }

    TempFolder folder;
};

// ---- /CHECK

struct CheckCase {
    const char* name;
    std::function<void(GammaRamp&)> changeScreen;  // from the file's ramp
    std::string line;
    int status;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Check : public Commands, public ::testing::WithParamInterface<CheckCase> {};

// Without /MONITOR: the default screen, as for /SET.
TEST_P(Check, ComparesTheScreensRampWithTheFilesWithinOneStep)
{
    const CheckCase& c = GetParam();
    GammaRamp screen = FileRamp();
    c.changeScreen(screen);
    Display().deviceRamp = screen;

    const RunResult run = RunWithFakes({"/check", "day.dat"});
    EXPECT_EQ(run.output, Head("/CHECK", "day.dat") + c.line);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(Display().setRampCalls, 0) << "a check changes no ramp";
    EXPECT_EQ(ReadBytes("day.dat"), FileBytes()) << "and no file";
    EXPECT_TRUE(Holds(Display().deviceRamp, screen));
}

INSTANTIATE_TEST_SUITE_P(
    Differences, Check,
    ::testing::Values(
        CheckCase{"Same", [](GammaRamp&) {}, kAgrees, 0},
        CheckCase{"OneStepHigher", [](GammaRamp& r) { r.green[100] += 257; }, kAgrees, 0},
        CheckCase{"OneStepLowerInEveryEntry",
                  [](GammaRamp& r) {
                      for (std::size_t i = 2; i < 256; ++i) {
                          r.red[i] -= 257;
                          r.green[i] -= 257;
                          r.blue[i] -= 1;
                      }
                  },
                  kAgrees, 0},
        CheckCase{"JustOverOneStepHigher",
                  [](GammaRamp& r) { r.green[100] += 258; },
                  "Gamma Ramp of device differs from file: green entry 100 is 24269 on device, 24011 in file "
                  "(258 apart) \r\n",
                  2},
        CheckCase{"JustOverOneStepLower",
                  [](GammaRamp& r) { r.blue[255] -= 258; },
                  "Gamma Ramp of device differs from file: blue entry 255 is 45645 on device, 45903 in file "
                  "(258 apart) \r\n",
                  2},
        CheckCase{"LargestOfSeveralInBlue",
                  [](GammaRamp& r) {
                      r.red[10] -= 300;
                      r.green[30] += 900;
                      r.blue[200] += 1000;
                  },
                  "Gamma Ramp of device differs from file: blue entry 200 is 37003 on device, 36003 in file "
                  "(1000 apart) \r\n",
                  2},
        CheckCase{"LargestInRedsLastEntry",
                  [](GammaRamp& r) {
                      r.red[255] = 50000;
                      r.blue[0] = 400;
                  },
                  "Gamma Ramp of device differs from file: red entry 255 is 50000 on device, 51005 in file "
                  "(1005 apart) \r\n",
                  2}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(Commands, CheckComparesTheChosenMonitorOnly)
{
    MonitorNamed("HDMI-1").ramp = FileRamp();
    const RunResult second = RunWithFakes({"/CHECK", "/MONITOR:2", "day.dat"});
    EXPECT_EQ(second.output, Head("/CHECK", "day.dat", "HDMI-1") + kAgrees);
    EXPECT_EQ(second.status, 0);

    const RunResult first = RunWithFakes({"/CHECK", "day.dat", "/monitor:dp-1"});
    EXPECT_EQ(first.output, Head("/CHECK", "day.dat", "DP-1") +
                                "Gamma Ramp of device differs from file: blue entry 255 is 65280 on device, 45903 "
                                "in file (19377 apart) \r\n");
    EXPECT_EQ(first.status, 2);
}

struct CheckFailureCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> arrange;
    std::string expected;
};

void PrintTo(const CheckFailureCase& c, std::ostream* os) { *os << c.name; }

class CheckFailure : public Commands, public ::testing::WithParamInterface<CheckFailureCase> {};

TEST_P(CheckFailure, EndsWithStatus1AndTouchesNothing)
{
    const CheckFailureCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    const RunResult run = RunWithFakes(c.arguments);
    EXPECT_EQ(run.output, c.expected);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Display().setRampCalls, 0);
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FirstMonitorRamp()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CheckFailure,
    ::testing::Values(
        CheckFailureCase{"MissingFile", {"/CHECK", "missing.dat"}, nullptr,
                         Head("/CHECK", "missing.dat") + NotOpened(2)},
        CheckFailureCase{"ShortFile",
                         {"/CHECK", "short.dat"},
                         [] { WriteBytes("short.dat", std::string(1535, '\x10')); },
                         Head("/CHECK", "short.dat") +
                             kNotADump},
        CheckFailureCase{"DefaultFileMissing", {"/CHECK"}, nullptr,
                         Head("/CHECK", "ClorsRamp.dat") + NotOpened(2)},
        CheckFailureCase{"ScreenRampCannotBeRead",
                         {"/CHECK", "day.dat"},
                         [] { Display().getRampFails = true; },
                         Head("/CHECK", "day.dat") + kNotRead},
        CheckFailureCase{"UnknownMonitor",
                         {"/CHECK", "day.dat", "/MONITOR:3"},
                         nullptr,
                         Opening("/CHECK", "day.dat") + NotThere("3")}),
    [](const ::testing::TestParamInfo<CheckFailureCase>& info) { return std::string(info.param.name); });

// ---- /RESET

const GammaRamp kLinear = RampOf(Times(257), Times(257), Times(257));

TEST_F(Commands, ResetLoadsTheLinearRampIntoTheChosenMonitorOnly)
{
    const RunResult run = RunWithFakes({"/Reset", "/MONITOR:hdmi-1"});
    EXPECT_EQ(run.output, Head("/RESET", kResetFile, "HDMI-1") + kFakeSetLines + LinearRows() + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(MonitorNamed("HDMI-1").ramp, kLinear));
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FirstMonitorRamp()));
    EXPECT_TRUE(Holds(Display().deviceRamp, WholeScreenRamp()));
}

TEST_F(Commands, ResetWithoutAMonitorLoadsTheWholeScreen)
{
    const RunResult run = RunWithFakes({"/RESET"});
    EXPECT_EQ(run.output, Head("/RESET", kResetFile) + kFakeSetLines + LinearRows() + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(Display().deviceRamp, kLinear));
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FirstMonitorRamp()));
}

// A name after /RESET is neither read nor created, however long.
TEST_F(Commands, ResetUsesNoFileAndCreatesNone)
{
    std::filesystem::remove("day.dat");
    const RunResult run = RunWithFakes({"/RESET", "day.dat", std::string(300, 'n')});
    EXPECT_EQ(run.output, Head("/RESET", kResetFile) + kFakeSetLines + LinearRows() + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(Commands, ResetThatTheScreenRefusesFailsLikeALoad)
{
    Display().setRampIgnored = true;
    const RunResult run = RunWithFakes({"/RESET", "/MONITOR:2"});
    EXPECT_EQ(run.output, Head("/RESET", kResetFile, "HDMI-1") +
                              kSetRefused + kIcmOn + LinearRows() + kEnd);
    EXPECT_EQ(run.status, 1);
}

// ---- /KEEP

TEST_F(Commands, KeepPrintsNothingWhileTheRampHoldsAndLeavesItOnAStop)
{
    const auto withinOneStep = [] { MonitorNamed("DP-1").ramp.blue[9] += 257; };
    Wait().intervals = {[] {}, withinOneStep, [] {}, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 1) << "the first load only";
    EXPECT_EQ(Wait().waits, (std::vector<std::uint32_t>{2000, 2000, 2000, 2000, 2000})) << "2 s, until the stop";
    GammaRamp expected = FileRamp();
    expected.blue[9] += 257;
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, expected)) << "no reset on the way out";
}

TEST_F(Commands, KeepRestoresAChangedRampOnceWithTheLocalTime)
{
    Wait().intervals = {[] {}, [] {}, [] { MonitorNamed("DP-1").ramp.red[40] += 258; }, [] {}, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:30", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:04:31 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 2);
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FileRamp()));
    EXPECT_TRUE(Holds(MonitorNamed("HDMI-1").ramp, SecondMonitorRamp()));
    EXPECT_TRUE(Holds(Display().deviceRamp, WholeScreenRamp()));
}

TEST_F(Commands, KeepRestoresEachTimeTheRampIsChanged)
{
    const auto spoil = [] { MonitorNamed("HDMI-1").ramp = SecondMonitorRamp(); };
    Wait().intervals = {spoil, [] {}, spoil};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat", "/MONITOR:2", "/every:0.5"});
    EXPECT_EQ(run.output, KeepStart("day.dat", "HDMI-1") + "2026-12-18 14:03:01 Gamma Ramp restored \r\n" +
                              "2026-12-18 14:03:02 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(MonitorNamed("HDMI-1").ramp, FileRamp()));
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FirstMonitorRamp()));
}

// The file is read once: another run may replace it meanwhile, and the
// ramp restored is still the one loaded at the start.
TEST_F(Commands, KeepReadsTheFileOnceAndDoesNotHoldIt)
{
    int openWhileWatching = -1;
    Wait().intervals = {[&] {
        openWhileWatching = Files().openFiles;
        WriteBytes("day.dat", std::string(1536, '\x22'));
        MonitorNamed("DP-1").ramp = SecondMonitorRamp();
    }};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(openWhileWatching, 0);
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Gamma Ramp restored \r\n");
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FileRamp()));
}

// Without /MONITOR: the watch stays on the monitor that was monitor 1 at the
// start, also when another one becomes the primary.
TEST_F(Commands, KeepWithoutAMonitorStaysOnTheMonitorItStartedOn)
{
    Wait().intervals = {[] {
        MonitorNamed("DP-1").info.primary = false;
        MonitorNamed("HDMI-1").info.primary = true;
        MonitorNamed("DP-1").ramp = FirstMonitorRamp();
    }};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Gamma Ramp restored \r\n");
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FileRamp()));
    EXPECT_TRUE(Holds(MonitorNamed("HDMI-1").ramp, SecondMonitorRamp()));
    EXPECT_TRUE(Holds(Display().deviceRamp, WholeScreenRamp()));
}

TEST_F(Commands, KeepOnAPlatformThatListsNoMonitorsWatchesTheWholeScreen)
{
    Display().monitors.clear();
    Wait().intervals = {[] { Display().deviceRamp = WholeScreenRamp(); }};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(Display().deviceRamp, FileRamp()));
}

// The monitor goes (its gamma calls fail, the platform no longer lists it)
// and comes back listed second, so that a screen context kept from before
// would now reach the other monitor.
TEST_F(Commands, KeepWaitsForAMonitorThatWentAndRestoresItWhenItIsBack)
{
    const auto vanish = [] {
        Display().getRampFails = true;
        Display().monitors.erase(Display().monitors.begin());
    };
    const auto comeBack = [] {
        Display().getRampFails = false;
        Display().monitors.push_back({{"HDMI-1", 1920, 0, 1920, 1080, 256, false}, SecondMonitorRamp()});
    };
    Wait().intervals = {[] {}, vanish, [] {}, [] {}, comeBack, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat", "/MONITOR:HDMI-1"});
    EXPECT_EQ(run.output, KeepStart("day.dat", "HDMI-1") +
                              "2026-12-18 14:03:05 Monitor gone: waiting for it to come back \r\n" +
                              "2026-12-18 14:03:11 Monitor back \r\n" +
                              "2026-12-18 14:03:11 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(MonitorNamed("HDMI-1").ramp, FileRamp()));
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FirstMonitorRamp()));
    EXPECT_EQ(Display().createDcCalls, 4) << "the start, then once each interval until it was back";
}

TEST_F(Commands, KeepSaysOnceThatTheMonitorIsBackWhenItKeptTheRamp)
{
    Wait().intervals = {[] { Display().getRampFails = true; }, [] { Display().getRampFails = false; }, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Monitor gone: waiting for it to come back \r\n" +
                              "2026-12-18 14:03:05 Monitor back \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 1);
}

// Another program may hold the ramp for a while: one line when the restore
// fails, none while it goes on failing, one when it succeeds.
TEST_F(Commands, KeepSaysOnceThatARestoreFailedAndTriesAgain)
{
    Wait().intervals = {[] {
                            MonitorNamed("DP-1").ramp = FirstMonitorRamp();
                            Display().setRampIgnored = true;
                        },
                        [] {}, [] { Display().setRampIgnored = false; }, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Could not restore Gamma Ramp to device!\r\n" +
                              "2026-12-18 14:03:07 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Holds(MonitorNamed("DP-1").ramp, FileRamp()));
}

TEST_F(Commands, KeepEndsWithStatus1WhenTheDisplayServerIsGone)
{
    Wait().intervals = {[] {}, [] {
                            Display().getRampFails = true;
                            Display().monitorsAvailable = false;
                        }, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output,
              KeepStart("day.dat") +
                  "2026-12-18 14:03:05 Display server gone: the Gamma Ramp can be kept no longer!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Wait().waits.size(), 2u) << "no wait after the server went";
}

TEST_F(Commands, KeepEndsWithStatus1WhenTheServerGoesWhileTheMonitorIsAway)
{
    Wait().intervals = {[] { Display().getRampFails = true; }, [] { Display().monitorsAvailable = false; }};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat") + "2026-12-18 14:03:03 Monitor gone: waiting for it to come back \r\n" +
                              "2026-12-18 14:03:05 Display server gone: the Gamma Ramp can be kept no longer!\r\n");
    EXPECT_EQ(run.status, 1);
}

// A stop request ends a display call's wait at once, and the call fails:
// the watch ends with status 0 and says nothing of the screen or the server.
struct StopInCallCase {
    const char* name;
    std::function<void()> duringTheCall;
};

void PrintTo(const StopInCallCase& c, std::ostream* os) { *os << c.name; }

class StopInCall : public Commands, public ::testing::WithParamInterface<StopInCallCase> {};

TEST_P(StopInCall, EndsTheWatchWithStatus0AndNoLine)
{
    Wait().intervals = {[] {}, [] {
                            GetParam().duringTheCall();
                            Wait().stopPending = true;
                        }};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.output, KeepStart("day.dat"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Wait().waits.size(), 2u) << "no wait after the stop";
}

INSTANTIATE_TEST_SUITE_P(
    Keep, StopInCall,
    ::testing::Values(StopInCallCase{"ReadCutShort", [] { Display().getRampFails = true; }},
                      StopInCallCase{"ReadAndMonitorsCutShort",
                                     [] {
                                         Display().getRampFails = true;
                                         Display().monitorsAvailable = false;
                                     }},
                      StopInCallCase{"RestoreCutShort",
                                     [] {
                                         MonitorNamed("DP-1").ramp = FirstMonitorRamp();
                                         Display().setRampFails = true;
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeepFailureCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> arrange;
    std::string expected;
};

void PrintTo(const KeepFailureCase& c, std::ostream* os) { *os << c.name; }

class KeepFailure : public Commands, public ::testing::WithParamInterface<KeepFailureCase> {};

// A first load that fails ends the run as /SET would, and nothing is watched.
TEST_P(KeepFailure, EndsWithStatus1BeforeWatching)
{
    const KeepFailureCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    Wait().intervals = {[] {}};
    const RunResult run = RunWithFakes(c.arguments);
    EXPECT_EQ(run.output, c.expected);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Wait().waits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, KeepFailure,
    ::testing::Values(
        KeepFailureCase{"MissingFile", {"/KEEP", "missing.dat"}, nullptr,
                        Head("/KEEP", "missing.dat") + NotOpened(2)},
        KeepFailureCase{"LongFile",
                        {"/KEEP", "long.dat"},
                        [] { WriteBytes("long.dat", std::string(1537, '\x10')); },
                        Head("/KEEP", "long.dat") +
                            kNotADump},
        KeepFailureCase{"ScreenRefuses",
                        {"/KEEP", "day.dat"},
                        [] { Display().setRampFails = true; },
                        Head("/KEEP", "day.dat") + kSetRefused + kIcmOn +
                            FileRows() + kEnd},
        KeepFailureCase{"UnknownMonitor",
                        {"/KEEP", "day.dat", "/MONITOR:DP-2"},
                        nullptr,
                        Opening("/KEEP", "day.dat") + NotThere("DP-2")},
        KeepFailureCase{"StopHandlerCannotBeInstalled",
                        {"/KEEP", "day.dat"},
                        [] { Wait().handlerFails = true; },
                        kBanner + WordLine("/KEEP") +
                            "Could not install the stop handler (Ctrl+C, SIGTERM)!\r\n"}),
    [](const ::testing::TestParamInfo<KeepFailureCase>& info) { return std::string(info.param.name); });

// A stop that comes while the first load asks the display cuts that call
// short: the run ends as a stop does, with status 0, and says nothing of
// the screen. A /SET has taken no stop requests: its failure is a failure.
struct StopInLoadCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> duringTheLoad;
    std::string expected;
    int status;
};

void PrintTo(const StopInLoadCase& c, std::ostream* os) { *os << c.name; }

class StopInTheFirstLoad : public Commands, public ::testing::WithParamInterface<StopInLoadCase> {};

TEST_P(StopInTheFirstLoad, EndsTheRunAsAStop)
{
    const StopInLoadCase& c = GetParam();
    c.duringTheLoad();
    const RunResult run = RunWithFakes(c.arguments);
    EXPECT_EQ(run.output, c.expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(Wait().waits.empty()) << "no watch";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopInTheFirstLoad,
    ::testing::Values(
        StopInLoadCase{"SetCutShort", {"/KEEP", "day.dat"},
                       [] {
                           Display().setRampFails = true;
                           Wait().stopPending = true;
                       },
                       Head("/KEEP", "day.dat"), 0},
        StopInLoadCase{"MonitorListCutShort", {"/KEEP", "day.dat", "/MONITOR:DP-1"},
                       [] {
                           Display().monitorsAvailable = false;
                           Wait().stopPending = true;
                       },
                       Opening("/KEEP", "day.dat"), 0},
        StopInLoadCase{"SetFailsWithoutAStop", {"/KEEP", "day.dat"}, [] { Display().setRampFails = true; },
                       Head("/KEEP", "day.dat") + kSetRefused + kIcmOn + FileRows() + kEnd, 1},
        StopInLoadCase{"SetOfASetIsNoStop", {"/SET", "day.dat"},
                       [] {
                           Display().setRampFails = true;
                           Wait().stopPending = true;
                       },
                       Head("/SET", "day.dat") + kSetRefused + kIcmOn + FileRows() + kEnd, 1},
        StopInLoadCase{"MonitorOfASetIsNoStop", {"/SET", "day.dat", "/MONITOR:DP-1"},
                       [] {
                           Display().monitorsAvailable = false;
                           Wait().stopPending = true;
                       },
                       Opening("/SET", "day.dat") + NotThere("DP-1"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- /EVERY:

struct IntervalCase {
    const char* name;
    std::string option;
    std::optional<std::uint32_t> milliseconds;  // none: refused with `line`
    std::string line;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class Interval : public Commands, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(Interval, IsSecondsFromATenthToAnHour)
{
    const IntervalCase& c = GetParam();
    const RunResult run = RunWithFakes({"/KEEP", c.option, "day.dat"});
    if (c.milliseconds) {
        EXPECT_EQ(run.output, KeepStart("day.dat"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Wait().waits, std::vector<std::uint32_t>{*c.milliseconds});
        return;
    }
    EXPECT_EQ(run.output, kBanner + WordLine("/KEEP") + c.line);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Display().getDcCalls, 0) << "nothing touched";
    EXPECT_FALSE(Wait().handlerInstalled);
}

IntervalCase Refused(const char* name, const std::string& seconds)
{
    return {name, "/EVERY:" + seconds, std::nullopt,
            "Option /EVERY: takes seconds from 0.1 to 3600, not '" + seconds + "'!\r\n"};
}

INSTANTIATE_TEST_SUITE_P(
    Values, Interval,
    ::testing::Values(IntervalCase{"Tenth", "/EVERY:0.1", 100, ""}, IntervalCase{"Hour", "/EVERY:3600", 3600000, ""},
                      IntervalCase{"HourWithZeroDecimals", "/EVERY:3600.000", 3600000, ""},
                      IntervalCase{"Decimal", "/EVERY:2.5", 2500, ""},
                      IntervalCase{"LowerCase", "/every:7", 7000, ""},
                      IntervalCase{"LeadingZeros", "/EVERY:0003", 3000, ""},
                      IntervalCase{"NoWholeSeconds", "/EVERY:.25", 250, ""},
                      IntervalCase{"FinerThanMilliseconds", "/EVERY:0.1239", 123, ""},
                      Refused("BelowATenth", "0.09"), Refused("JustBelowATenth", "0.0999"),
                      Refused("Zero", "0"), Refused("OverAnHour", "3601"), Refused("JustOverAnHour", "3600.001"),
                      Refused("Huge", "99999999999999999999"),
                      // 2^32 + 1 and 2^32 + 3600: in 32 bits they would wrap to 1 s and to an hour.
                      Refused("WrapsToASecond", "4294967297"), Refused("WrapsToAnHour", "4294970896"),
                      Refused("Letters", "abc"),
                      Refused("Exponent", "1e1"), Refused("Negative", "-1"), Refused("Plus", "+2"),
                      Refused("TwoPoints", "1.2.3"), Refused("PointAlone", "."), Refused("Comma", "2,5"),
                      Refused("Unit", "2s"), Refused("Space", " 2"),
                      IntervalCase{"Empty", "/EVERY:", std::nullopt, NeedsAValue("/EVERY:")}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

TEST_F(Commands, IntervalGivenTwiceIsRefused)
{
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:1", "day.dat", "/Every:1"});
    EXPECT_EQ(run.output, kBanner + WordLine("/KEEP") + GivenTwice("/EVERY:"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Display().getDcCalls, 0);
}

// An option that the command does not use is taken, never the file name, and ignored.
TEST_F(Commands, IntervalOfAnotherCommandIsNotItsFileName)
{
    const RunResult run = RunWithFakes({"/SET", "/EVERY:abc", "day.dat"});
    EXPECT_EQ(run.output, Head("/SET", "day.dat") + kFakeSetLines + FileRows() + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Wait().waits.empty());
}

}  // namespace
}  // namespace kelvara::fake
