// The commands on a display that cannot read its ramp back and holds a ramp
// only while the process that set it runs (as a Wayland compositor's gamma
// control does): the fake set-only display, real files and fake waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

const std::string& kHeld = kHeldWhileRunning;

GammaRamp FileRamp() { return DistinctRamp(); }
GammaRamp MonitorRamp() { return LinearRamp(256); }

FakeMonitor& Monitor(const std::string& name)
{
    for (FakeMonitor& monitor : Display().monitors) {
        if (monitor.info.name == name) {
            return monitor;
        }
    }
    throw std::runtime_error("no monitor " + name);
}

class SetOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().setOnly = true;
        Display().monitors = {
            {{"HDMI-A-1", 1920, 0, 1280, 1024, 1024, false}, MonitorRamp()},
            {{"DP-1", 0, 0, 1920, 1080, 256, false}, MonitorRamp()},
        };
        WriteBytes("day.dat", DumpBytes(FileRamp()));
    }
    void TearDown() override
    {
        EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls) << "every screen context is released";
        EXPECT_EQ(Files().openFiles, 0) << "every file is closed";
        EXPECT_EQ(Display().getRampCalls, 0) << "a ramp that cannot be read back is never asked for";
        EXPECT_FALSE(Wait().waitedWithoutHandler) << "a stop request must not end the process in a wait";
    }

    TempFolder folder;
};

// ---- what needs the ramp read back

TEST_F(SetOnly, WriteSaysTheRampCannotBeReadAndTouchesNoFile)
{
    const RunResult run = RunWithFakes({"/WRITE", "saved.dat"});
    EXPECT_EQ(run.output, Head("/WRITE", "saved.dat") + kCannotReadBack);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists("saved.dat"));
}

TEST_F(SetOnly, CheckSaysTheRampCannotBeRead)
{
    const RunResult run = RunWithFakes({"/CHECK", "day.dat"});
    EXPECT_EQ(run.output, Head("/CHECK", "day.dat") + kCannotReadBack);
    EXPECT_EQ(run.status, 1);
}

// ---- loads that stay to hold the ramp

struct HeldLoadCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::string head;
    GammaRamp loaded;
};

void PrintTo(const HeldLoadCase& c, std::ostream* os) { *os << c.name; }

class HeldLoad : public SetOnly, public ::testing::WithParamInterface<HeldLoadCase> {};

// The monitor holds the ramp as the set left it: no read-back judges it. The
// run stays, its waits watching the display's events, until a stop.
TEST_P(HeldLoad, AppliesSaysItIsHeldAndStaysUntilAStop)
{
    const HeldLoadCase& c = GetParam();
    Wait().intervals = {[] {}, [] {}};
    const RunResult run = RunWithFakes(c.arguments);
    EXPECT_EQ(run.output, c.head + kFakeSetLines + ExpectedListing(c.loaded) + kEnd + kHeld);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(RampsWithin(Monitor("DP-1").ramp, c.loaded, 0));
    EXPECT_TRUE(RampsWithin(Monitor("HDMI-A-1").ramp, MonitorRamp(), 0)) << "the other monitor is left alone";
    EXPECT_TRUE(Wait().handlerInstalled);
    EXPECT_EQ(Wait().ownOutputOpens, 1) << "the hold's own output, opened while the display set the ramp";
    EXPECT_EQ(Wait().descriptors, (std::vector<int>{kEventDescriptor, kEventDescriptor, kEventDescriptor}));
}

INSTANTIATE_TEST_SUITE_P(
    Loads, HeldLoad,
    ::testing::Values(HeldLoadCase{"Set", {"/SET", "/MONITOR:DP-1", "day.dat"}, Head("/SET", "day.dat", "DP-1"),
                                   FileRamp()},
                      HeldLoadCase{"Reset", {"/RESET", "/MONITOR:1"}, Head("/RESET", kResetFile, "DP-1"),
                                   LinearRamp(257)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetOnly, SetThatTheDisplayRefusesFailsAndDoesNotStay)
{
    Display().setRampFails = true;
    const RunResult run = RunWithFakes({"/SET", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output,
              Head("/SET", "day.dat", "DP-1") + kSetRefused + kIcmOn + ExpectedListing(FileRamp()) + kEnd);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Wait().waits.empty());
}

struct HoldEndCase {
    const char* name;
    std::function<void()> event;
    std::string line;
};

void PrintTo(const HoldEndCase& c, std::ostream* os) { *os << c.name; }

class HoldEnd : public SetOnly, public ::testing::WithParamInterface<HoldEndCase> {};

// Events that leave the ramp in force change nothing; the first that takes
// it away ends the hold with its line and status 1. The hold waits an hour at
// a time: the line comes after two.
TEST_P(HoldEnd, EndsWithItsLineAndStatus1)
{
    Wait().intervals = {[] { Wait().displayEvent = true; }, [] {
                            GetParam().event();
                            Wait().displayEvent = true;
                        }};
    const RunResult run = RunWithFakes({"/SET", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output, Head("/SET", "day.dat", "DP-1") + kFakeSetLines + ExpectedListing(FileRamp()) + kEnd +
                              kHeld + "2026-12-18 16:03:01 " + GetParam().line + "\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Display().dispatchCalls, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Set, HoldEnd,
    ::testing::Values(HoldEndCase{"TakenAway", [] { Monitor("DP-1").held = false; },
                                  "Gamma Ramp no longer held: the display took it away!"},
                      HoldEndCase{"ServerGone", [] { Display().monitorsAvailable = false; },
                                  "Display server gone: the Gamma Ramp can be kept no longer!"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- /KEEP

const std::string kKeepHead = Head("/KEEP", "day.dat", "DP-1") + kFakeSetLines + ExpectedListing(FileRamp()) + kEnd +
                              kHeld;

// The display's events are taken in and checked at once, each stamped line
// at the time of its wait (each 2 s, from 14:03:01).
TEST_F(SetOnly, KeepLoadsTheRampAgainWhenTheDisplayTookItAway)
{
    Wait().intervals = {[] {}, [] {
                            Monitor("DP-1").held = false;
                            Monitor("DP-1").ramp = MonitorRamp();
                            Wait().displayEvent = true;
                        },
                        [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output, kKeepHead + "2026-12-18 14:03:05 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(RampsWithin(Monitor("DP-1").ramp, FileRamp(), 0));
    EXPECT_EQ(Display().setRampCalls, 4) << "the load, then one set at each of the three checks";
    EXPECT_EQ(Display().dispatchCalls, 1);
    EXPECT_EQ(Wait().ownOutputOpens, 0) << "a /KEEP's output is its own from before the first load";
}

// A compositor may put its own table back without a word: a ramp that the
// display still claims to hold is set again at each check, silently.
TEST_F(SetOnly, KeepSetsTheRampAgainAtEachCheckWithoutALine)
{
    Wait().intervals = {[] { Monitor("DP-1").ramp = MonitorRamp(); }, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output, kKeepHead);
    EXPECT_TRUE(RampsWithin(Monitor("DP-1").ramp, FileRamp(), 0));
    EXPECT_EQ(Display().getDcCalls, 1) << "the screen that holds the ramp is kept";
}

// A monitor unplugged and plugged in again is a new screen: its ramp is the
// display's own until it is loaded again. Each event's check is followed by
// one after the settling time of 1 s, then the interval's.
TEST_F(SetOnly, KeepWaitsForAMonitorThatWentAndLoadsItWhenItIsBack)
{
    FakeMonitor unplugged;
    Wait().intervals = {[&] {
                            unplugged = Monitor("DP-1");
                            unplugged.held = false;
                            unplugged.ramp = MonitorRamp();
                            std::erase_if(Display().monitors,
                                          [](const FakeMonitor& m) { return m.info.name == "DP-1"; });
                            Wait().displayEvent = true;
                        },
                        [] {}, [&] {
                            Display().monitors.push_back(unplugged);
                            Wait().displayEvent = true;
                        },
                        [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output, kKeepHead + "2026-12-18 14:03:03 Monitor gone: waiting for it to come back \r\n" +
                              "2026-12-18 14:03:06 Monitor back \r\n" + "2026-12-18 14:03:06 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(RampsWithin(Monitor("DP-1").ramp, FileRamp(), 0));
    EXPECT_EQ(Wait().waits, (std::vector<std::uint32_t>{2000, 1000, 2000, 1000, 2000}));
}

// Another program holds the monitor's gamma for a while.
TEST_F(SetOnly, KeepSaysOnceThatTheDisplayRefusesAndLoadsWhenItTakesTheRampAgain)
{
    Wait().intervals = {[] {
                            Monitor("DP-1").held = false;
                            Display().setRampFails = true;
                        },
                        [] {}, [] { Display().setRampFails = false; }, [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output, kKeepHead + "2026-12-18 14:03:03 Could not restore Gamma Ramp to device!\r\n" +
                              "2026-12-18 14:03:07 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(SetOnly, KeepEndsWithStatus1WhenTheDisplayServerIsGone)
{
    Wait().intervals = {[] {
                            Monitor("DP-1").held = false;
                            Display().setRampFails = true;
                            Display().monitorsAvailable = false;
                            Wait().displayEvent = true;
                        },
                        [] {}};
    const RunResult run = RunWithFakes({"/KEEP", "/MONITOR:DP-1", "day.dat"});
    EXPECT_EQ(run.output,
              kKeepHead + "2026-12-18 14:03:03 Display server gone: the Gamma Ramp can be kept no longer!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Wait().waits.size(), 1u) << "no wait after the server went";
}

// A display that reads back has no events to watch: its waits watch none.
TEST(ReadBackDisplay, KeepWatchesNoDescriptor)
{
    ResetFakes();
    const TempFolder folder;
    Display().monitors = {{{"DP-1", 0, 0, 1920, 1080, 256, true}, LinearRamp(256)}};
    WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    Wait().intervals = {[] {}};
    const RunResult run = RunWithFakes({"/KEEP", "day.dat"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Wait().descriptors, (std::vector<int>{-1, -1}));
    EXPECT_EQ(run.output.find(kHeld), std::string::npos);
}

// A set that outlives the run is not held: the run opens no output of its own.
TEST(ReadBackDisplay, SetOpensNoOutputOfItsOwn)
{
    ResetFakes();
    const TempFolder folder;
    Display().monitors = {{{"DP-1", 0, 0, 1920, 1080, 256, true}, LinearRamp(256)}};
    WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/SET", "day.dat"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 1);
    EXPECT_EQ(Wait().ownOutputOpens, 0);
}

}  // namespace
}  // namespace kelvara::fake
