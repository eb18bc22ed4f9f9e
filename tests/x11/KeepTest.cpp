// /KEEP, /CHECK and /RESET of the built kelvara on an Xorg dummy server with
// two outputs side by side, DUMMY0 (primary) and DUMMY1, each CRTC with a
// ramp of its own; the server's ramps are read and spoilt by the test's own
// RandR client, the layout changed with xrandr. A /KEEP runs at /EVERY:0.2,
// and every wait for what it does polls with a generous bound.
//
// The dummy driver lets each output use its own CRTC only (xrandr: "output
// DUMMY1 cannot use crtc"), so an output moved to another CRTC cannot be
// made here: turned off, an output loses its CRTC, which the X11 layer finds
// by the same check.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"
#include "x11/TwoOutputs.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::LinearRamp;
using support::TempFolder;
using support::WriteBytes;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr seconds kBound{5};     // for anything that a run does within an interval or two
constexpr seconds kQuiet{1};     // five intervals
constexpr seconds kStopBound{10};

const std::string kFile = "day.dat";
const std::string kRestored = "Gamma Ramp restored ";
const std::string kGone = "Monitor gone: waiting for it to come back ";
const std::string kBack = "Monitor back ";
const std::string kServerGone = "Display server gone: the Gamma Ramp can be kept no longer!";

GammaRamp RampOf(int redStep, int redOffset, int greenStep, int greenOffset, int blueStep, int blueOffset)
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        const int n = static_cast<int>(i);
        ramp.red[i] = static_cast<std::uint16_t>(n * redStep + redOffset);
        ramp.green[i] = static_cast<std::uint16_t>(n * greenStep + greenOffset);
        ramp.blue[i] = static_cast<std::uint16_t>(n * blueStep + blueOffset);
    }
    return ramp;
}

// What the CRTCs of DUMMY0 and DUMMY1 hold before a run, what the dump file
// holds, and what another program leaves on a CRTC: each far from the others.
GammaRamp FirstRamp() { return RampOf(200, 7, 201, 12, 199, 900); }
GammaRamp SecondRamp() { return RampOf(150, 3, 201, 11, 100, 50); }
GammaRamp FileRamp() { return RampOf(240, 5, 180, 11, 255, 3); }
GammaRamp SpoiltRamp() { return RampOf(128, 0, 129, 0, 130, 0); }

pid_t ServerPid()
{
    const char* pid = std::getenv("XORG_PID");
    if (pid == nullptr) {
        throw std::runtime_error("XORG_PID is not set: run this under on-dummy-xorg.sh");
    }
    return static_cast<pid_t>(std::atoi(pid));
}

bool OutputHolds(const std::string& output, const GammaRamp& ramp)
{
    const GammaRamp held = ReadOutputRamp(output);
    return held.red == ramp.red && held.green == ramp.green && held.blue == ramp.blue;
}

// The local time as a run stamps its lines.
// Read as kelvara reads it: time() may run a few milliseconds behind
// CLOCK_REALTIME, and a second's boundary between them fails the test.
std::string LocalNow()
{
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    const std::time_t now = clock.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

class Keep : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddSecondMode(); }

    void SetUp() override
    {
        LayOutTwoSideBySide();
        SetOutputRamp("DUMMY0", FirstRamp());
        SetOutputRamp("DUMMY1", SecondRamp());
        ASSERT_TRUE(EveryCrtcHolds({{"DUMMY0", FirstRamp()}, {"DUMMY1", SecondRamp()}})) << "before the run";
        WriteBytes(kFile, DumpBytes(FileRamp()));
        started_ = LocalNow();
    }

    // Started, and waited for until its first load is listed.
    void StartKeep(const std::vector<std::string>& arguments)
    {
        keep_ = StartKelvara(arguments);
        ASSERT_TRUE(Eventually([&] { return keep_->OutputSoFar().find(kEnd) != std::string::npos; }))
            << keep_->OutputSoFar();
    }

    std::string Output() const { return keep_->OutputSoFar(); }

    // The lines after `load` so far, without their stamps; each stamp must be
    // a local time from the test's start to now.
    std::vector<std::string> LinesAfter(const std::string& load, const std::string& out)
    {
        EXPECT_TRUE(out.starts_with(load)) << out;
        const std::string ended = LocalNow();
        std::vector<std::string> lines;
        static const std::regex kStamped(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ([^\r\n]*)\r\n)");
        const std::string rest = out.substr(std::min(load.size(), out.size()));
        constexpr auto kAtTheStart = std::regex_constants::match_continuous;
        auto from = rest.cbegin();
        for (std::smatch line; std::regex_search(from, rest.cend(), line, kStamped, kAtTheStart); from = line[0].second) {
            EXPECT_LE(started_, line[1].str()) << line[0];
            EXPECT_LE(line[1].str(), ended) << line[0];
            lines.push_back(line[2]);
        }
        EXPECT_EQ(std::string(from, rest.cend()), "") << "not a stamped line";
        return lines;
    }

    std::vector<std::string> LinesSoFar(const std::string& load) { return LinesAfter(load, Output()); }

    bool LineCame(const std::string& load, const std::string& text)
    {
        return Eventually([&] {
            const std::vector<std::string> lines = LinesSoFar(load);
            return std::find(lines.begin(), lines.end(), text) != lines.end();
        });
    }

    RunResult Stop(int signal = SIGTERM)
    {
        keep_->Signal(signal);
        return keep_->Finish(steady_clock::now() + kStopBound);
    }

    TempFolder folder;
    std::unique_ptr<Process> keep_;
    std::string started_;
};

std::string Loaded(const std::string& usedMonitor = "")
{
    return X11Head("/KEEP", kFile, usedMonitor) + kSetLines + ExpectedListing(FileRamp()) + kEnd;
}

TEST_F(Keep, RestoresASpoiltRampWithOneLineAndIsQuietOtherwise)
{
    StartKeep({"/KEEP", "/EVERY:0.2", kFile});
    EXPECT_EQ(Output(), Loaded());
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FileRamp()}, {"DUMMY1", SecondRamp()}}));

    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(Output(), Loaded()) << "while the ramp holds";

    SetOutputRamp("DUMMY0", SpoiltRamp());
    EXPECT_TRUE(Eventually([] { return OutputHolds("DUMMY0", FileRamp()); }));
    EXPECT_TRUE(LineCame(Loaded(), kRestored));
    std::this_thread::sleep_for(kQuiet);
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded(), run.out), std::vector<std::string>{kRestored});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FileRamp()}, {"DUMMY1", SecondRamp()}}));
}

// Past the 5 s deadline of the connection's start: every check's wait has a
// deadline of its own.
TEST_F(Keep, StillRestoresTheRampAfterSevenSeconds)
{
    StartKeep({"/KEEP", "/EVERY:0.5", kFile});

    std::this_thread::sleep_for(seconds(7));
    SetOutputRamp("DUMMY0", SpoiltRamp());
    EXPECT_TRUE(Eventually([] { return OutputHolds("DUMMY0", FileRamp()); }));
    EXPECT_TRUE(LineCame(Loaded(), kRestored));
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded(), run.out), std::vector<std::string>{kRestored});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

class StopSignal : public Keep, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsWithStatusZeroAndLeavesTheFilesRamp)
{
    StartKeep({"/KEEP", kFile, "/EVERY:0.2"});

    const RunResult run = Stop(GetParam());

    EXPECT_EQ(run.out, Loaded());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FileRamp()}, {"DUMMY1", SecondRamp()}}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint"); });

// A monitor turned on again may come back with another ramp on its CRTC: the
// test spoils that CRTC while the output is off.
TEST_F(Keep, MonitorTurnedOffAndOnIsGivenItsRampBack)
{
    StartKeep({"/KEEP", "/MONITOR:2", "/EVERY:0.2", kFile});

    TurnOff("DUMMY1");
    EXPECT_TRUE(LineCame(Loaded("DUMMY1"), kGone));
    SetOwnCrtcRamp("DUMMY1", SpoiltRamp());
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(LinesSoFar(Loaded("DUMMY1")), std::vector<std::string>{kGone}) << "while the monitor is off";
    TurnOn("DUMMY1");
    EXPECT_TRUE(LineCame(Loaded("DUMMY1"), kRestored));
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded("DUMMY1"), run.out), (std::vector<std::string>{kGone, kBack, kRestored}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FirstRamp()}, {"DUMMY1", FileRamp()}}));
}

// At /EVERY:3600 only the display's events bring a check before the hour:
// RandR notifies a mode set and an output turned off or on, but not a CRTC's
// gamma set (xrandr --gamma, or this test's own client), which is heard at
// the next layout change. Each restore is one line: the check after the
// settling time finds the ramp in place.
struct EventCase {
    const char* name;
    std::string monitor;  // the /MONITOR: value
    std::string used;     // its line's name
    std::function<void()> change;
    std::vector<std::string> lines;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class OnEvent : public Keep, public ::testing::WithParamInterface<EventCase> {};

constexpr seconds kEventBound{2};

TEST_P(OnEvent, RestoresWithinTwoSecondsAtAnHoursInterval)
{
    const EventCase& c = GetParam();
    StartKeep({"/KEEP", "/MONITOR:" + c.monitor, "/EVERY:3600", kFile});
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(Output(), Loaded(c.used)) << "while nothing changes";

    c.change();
    EXPECT_TRUE(Eventually([&] { return OutputHolds(c.used, FileRamp()); }, kEventBound));
    EXPECT_TRUE(Eventually([&] { return LinesSoFar(Loaded(c.used)) == c.lines; }, kEventBound))
        << Output().substr(Loaded(c.used).size());
    std::this_thread::sleep_for(kQuiet + seconds(1));
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded(c.used), run.out), c.lines) << "past the settling time";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputHolds(c.used, FileRamp()));
}

INSTANTIATE_TEST_SUITE_P(
    Dummy, OnEvent,
    ::testing::Values(EventCase{"GammaSetThenModeSet", "1", "DUMMY0",
                                [] {
                                    SetOutputRamp("DUMMY0", SpoiltRamp());
                                    RunTool({"xrandr", "--output", "DUMMY0", "--mode", "800x600"});
                                },
                                {kRestored}},
                      EventCase{"XrandrGammaThenOtherOutputOffAndOn", "1", "DUMMY0",
                                [] {
                                    RunTool({"xrandr", "--output", "DUMMY0", "--gamma", "0.5:0.8:1.2"});
                                    TurnOff("DUMMY1");
                                    TurnOn("DUMMY1");
                                },
                                {kRestored}},
                      EventCase{"OutputOffAndOnWithAnotherRamp", "2", "DUMMY1",
                                [] {
                                    TurnOff("DUMMY1");
                                    SetOwnCrtcRamp("DUMMY1", SpoiltRamp());
                                    TurnOn("DUMMY1");
                                },
                                {kGone, kBack, kRestored}}),
    [](const auto& info) { return std::string(info.param.name); });

// A layout change that leaves the ramp in place is checked and says nothing;
// the events taken in, the run waits again: an event left unread would have
// it check without pause, using the processor all the while.
TEST_F(Keep, LayoutChangeThatKeepsTheRampSaysNothingAndTheRunWaitsAgain)
{
    StartKeep({"/KEEP", "/EVERY:3600", kFile});
    TurnOff("DUMMY1");
    TurnOn("DUMMY1");
    const milliseconds before = keep_->ProcessorTime();
    std::this_thread::sleep_for(seconds(2));
    EXPECT_LT(keep_->ProcessorTime() - before, milliseconds(500)) << "in 2 s";
    const RunResult run = Stop();
    EXPECT_EQ(run.out, Loaded());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputHolds("DUMMY0", FileRamp()));
}

TEST_F(Keep, GuardsTheChosenMonitorAndLeavesTheFirstAlone)
{
    StartKeep({"/KEEP", "/MONITOR:2", "/EVERY:0.2", kFile});
    EXPECT_EQ(Output(), Loaded("DUMMY1"));

    SetOutputRamp("DUMMY0", SpoiltRamp());
    SetOutputRamp("DUMMY1", SpoiltRamp());
    EXPECT_TRUE(Eventually([] { return OutputHolds("DUMMY1", FileRamp()); }));
    std::this_thread::sleep_for(kQuiet);
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded("DUMMY1"), run.out), std::vector<std::string>{kRestored});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", SpoiltRamp()}, {"DUMMY1", FileRamp()}}));
}

// Sought again while it is off, monitor 1 of that moment would be DUMMY1.
TEST_F(Keep, StaysOnTheMonitorItStartedOnWhenThePrimaryMoves)
{
    StartKeep({"/KEEP", "/EVERY:0.2", kFile});

    RunTool({"xrandr", "--output", "DUMMY1", "--primary"});
    TurnOff("DUMMY0");
    EXPECT_TRUE(LineCame(Loaded(), kGone));
    std::this_thread::sleep_for(kQuiet);
    TurnOn("DUMMY0");
    EXPECT_TRUE(LineCame(Loaded(), kBack));
    SetOutputRamp("DUMMY1", SpoiltRamp());
    SetOutputRamp("DUMMY0", SpoiltRamp());
    EXPECT_TRUE(Eventually([] { return OutputHolds("DUMMY0", FileRamp()); }));
    std::this_thread::sleep_for(kQuiet);
    const RunResult run = Stop();

    EXPECT_EQ(LinesAfter(Loaded(), run.out), (std::vector<std::string>{kGone, kBack, kRestored}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FileRamp()}, {"DUMMY1", SpoiltRamp()}}));
}

// Run alone on a server of its own: the server does not outlive it.
TEST_F(Keep, ServerKilledEndsTheWatchWithStatusOne)
{
    StartKeep({"/KEEP", "/EVERY:0.2", kFile});

    kill(ServerPid(), SIGKILL);
    const RunResult run = keep_->Finish(steady_clock::now() + kStopBound);

    EXPECT_EQ(LinesAfter(Loaded(), run.out), std::vector<std::string>{kServerGone});
    EXPECT_EQ(run.err, "kelvara: the connection to the X display '" + *OwnDisplay() + "' broke\n");
    EXPECT_EQ(run.status, 1);
}

// A dump file for /CHECK: the ramp the CRTCs hold, changed at the entries given.
struct Change {
    int plane;  // 0 red, 1 green, 2 blue
    std::size_t entry;
    int by;
};

std::string DumpChanged(GammaRamp ramp, const std::vector<Change>& changes)
{
    RampPlane* planes[] = {&ramp.red, &ramp.green, &ramp.blue};
    for (const Change& c : changes) {
        (*planes[c.plane])[c.entry] = static_cast<std::uint16_t>((*planes[c.plane])[c.entry] + c.by);
    }
    return DumpBytes(ramp);
}

struct CheckCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> file;  // what day.dat holds; none: there is no file
    std::string usedMonitor;
    std::string line;  // after the colour report
    int status;
    std::string errors = "";  // the cause on standard error
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Check : public Keep, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Check, ComparesTheChosenCrtcWithTheFileAndChangesNothing)
{
    const CheckCase& c = GetParam();
    std::filesystem::remove(kFile);
    if (c.file) {
        WriteBytes(kFile, *c.file);
    }

    const RunResult run = RunKelvara(c.arguments);

    EXPECT_EQ(run.out, X11Head("/CHECK", kFile, c.usedMonitor) + c.line);
    EXPECT_EQ(run.err, c.errors);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(EveryCrtcHolds({{"DUMMY0", FirstRamp()}, {"DUMMY1", SecondRamp()}}));
    if (c.file) {
        EXPECT_EQ(support::ReadBytes(kFile), *c.file);
    }
}

// SecondRamp's green entry 100 is 100 * 201 + 11 = 20111.
INSTANTIATE_TEST_SUITE_P(
    Dummy, Check,
    ::testing::Values(
        CheckCase{"AgreesWithinOneStep", {"/CHECK", kFile}, DumpChanged(FirstRamp(), {{0, 0, 257}, {2, 255, -257}}),
                  "", kAgrees, 0},
        CheckCase{"DiffersOnTheChosenMonitor",
                  {"/CHECK", "/MONITOR:2", kFile},
                  DumpChanged(SecondRamp(), {{0, 9, 257}, {1, 100, -258}, {2, 3, 100}}),
                  "DUMMY1",
                  "Gamma Ramp of device differs from file: green entry 100 is 20111 on device, 19853 in file "
                  "(258 apart) \r\n",
                  2},
        CheckCase{"MissingFile", {"/CHECK", kFile}, std::nullopt, "", NotOpened(2), 1,
                  FileCause(kFile, support::kNoSuchFile)},
        CheckCase{"FileOneByteShort", {"/CHECK", kFile}, DumpBytes(FirstRamp()).substr(1), "", kNotADump, 1,
                  NotADumpCause(kFile, "1535")},
        CheckCase{"ZeroPlane", {"/CHECK", kFile}, DumpBytes(RampOf(200, 7, 0, 0, 199, 900)), "", ZeroPlane("green"),
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResetCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string usedMonitor;
    std::map<std::string, GammaRamp> after;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class Reset : public Keep, public ::testing::WithParamInterface<ResetCase> {};

// An untouched dummy CRTC reads i * 256, within 257 of the linear ramp: the
// CRTCs are compared exactly.
TEST_P(Reset, LoadsTheLinearRampOnTheChosenCrtcOnly)
{
    const ResetCase& c = GetParam();
    std::filesystem::remove(kFile);

    const RunResult run = RunKelvara(c.arguments);

    EXPECT_EQ(run.out, X11Head("/RESET", "(none: linear ramp)", c.usedMonitor) + kSetLines + ExpectedListing(LinearRamp(257)) +
                           kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds(c.after));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Dummy, Reset,
                         ::testing::Values(ResetCase{"MonitorOne",
                                                     {"/RESET"},
                                                     "",
                                                     {{"DUMMY0", LinearRamp(257)}, {"DUMMY1", SecondRamp()}}},
                                           ResetCase{"SecondMonitorAndANameIgnored",
                                                     {"/RESET", "/MONITOR:2", "ignored.dat"},
                                                     "DUMMY1",
                                                     {{"DUMMY0", FirstRamp()}, {"DUMMY1", LinearRamp(257)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::x11
