// /KEEP on a display that reads back and has events: a check at once on
// each event and another after the settling time of 1 s; after a session or
// power event the ramp is loaded anew although the read-back agrees. The
// fake display, real files and fake waits; /EVERY:60 unless said otherwise,
// so that each wait's length shows which check it leads to.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// Green entry 128 is 30720: a step up is 30977.
GammaRamp FileRamp() { return LinearRamp(240); }
// Entry 128 is 32768 here against 30720 in the file's ramp, so a check can tell the two apart.
GammaRamp MonitorRamp() { return LinearRamp(256); }

GammaRamp WithGreen128(GammaRamp ramp, std::uint16_t level)
{
    ramp.green[128] = level;
    return ramp;
}

// Writes the fake's ramp directly instead of loading it, so the change does not show up in
// setRamps.
void Spoil() { Display().monitors.front().ramp = MonitorRamp(); }
void DisplayEvent() { Wait().displayEvent = true; }
// A session event raises displayEvent just as a plain display event does; sessionEvent is the mark
// that tells the two apart.
void SessionEvent()
{
    Wait().displayEvent = true;
    Display().sessionEvent = true;
}

class KeepEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes are reached through global accessors, so without this a test would inherit the
        // events and ramps of the one before. It must come before the lines that arrange them.
        ResetFakes();
        Display().readBackEvents = true;
        Display().monitors = {{{"DP-1", 0, 0, 1920, 1080, 256, true}, MonitorRamp()}};
        WriteBytes("day.dat", DumpBytes(FileRamp()));
    }
    void TearDown() override
    {
        EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls) << "every screen context is released";
        EXPECT_EQ(Files().openFiles, 0) << "every file is closed";
    }

    TempFolder folder;
};

// All that the first load prints, its end included; the stamped lines of later restores are
// appended straight after it.
const std::string kKeepStart = Head("/KEEP", "day.dat") + kFakeSetLines + ExpectedListing(FileRamp()) + kEnd;

struct EventCase {
    const char* name;
    std::string interval;
    // One function for each wait, called while it lasts. The wait after the last function ends on
    // the stop, so waits has one entry more than this. An empty lambda is a wait in which nothing
    // happens.
    std::vector<std::function<void()>> intervals;
    std::vector<std::uint32_t> waits;  // the last one ends on the stop
    std::string lines;                  // stamped, from 14:03:01
    std::vector<GammaRamp> setRamps;    // after the first load
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure, not
// the raw bytes of the struct.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class Events : public KeepEvents, public ::testing::WithParamInterface<EventCase> {};

TEST_P(Events, CheckAtOnceAndAfterTheSettlingTime)
{
    const EventCase& c = GetParam();
    Wait().intervals = c.intervals;
    const RunResult run = RunWithFakes({"/KEEP", c.interval, "day.dat"});
    EXPECT_EQ(run.output, kKeepStart + c.lines);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Wait().waits, c.waits);
    std::vector<GammaRamp> expected{FileRamp()};
    expected.insert(expected.end(), c.setRamps.begin(), c.setRamps.end());
    // Fatal on a mismatch, because the loop indexes both vectors by the size of one.
    ASSERT_EQ(Display().setRamps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(RampsWithin(Display().setRamps[i], expected[i], 0)) << "set " << i;
    }
    // Holds even where a reload set the nudged ramp on the way: the file's ramp must be what stays
    // on the screen.
    EXPECT_TRUE(RampsWithin(Display().monitors.front().ramp, FileRamp(), 0));
}

// What a reload sets first: the file's ramp with one entry 257 higher, 30720 + 257 = 30977. The
// file's own ramp follows, so one reload counts as two entries in setRamps.
const GammaRamp kNudged = WithGreen128(FileRamp(), 30977);

// The stamps are sums of the waits. In the first case the clock goes from 14:03:01 over 60000 ms
// to 14:04:01, where the event's check restores, then over 1000 ms to 14:04:02, where the second
// change is restored. With /EVERY:0.5 the interval is shorter than the settling time and wins: 500
// + 500 ms lead to 14:03:02. A session event gives two reloads, hence four ramps, and prints a
// line only where the ramp had really changed.
INSTANTIATE_TEST_SUITE_P(
    Keep, Events,
    ::testing::Values(
        EventCase{"ChangeRestoredAtTheEventAndAgainWhenSettled",
                  "/EVERY:60",
                  {[] { Spoil(), DisplayEvent(); }, Spoil, [] {}},
                  {60000, 1000, 60000, 60000},
                  "2026-12-18 14:04:01 Gamma Ramp restored \r\n2026-12-18 14:04:02 Gamma Ramp restored \r\n",
                  {FileRamp(), FileRamp()}},
        EventCase{"EventThatChangedNothingSetsNothing",
                  "/EVERY:60",
                  {DisplayEvent, [] {}},
                  {60000, 1000, 60000},
                  "",
                  {}},
        EventCase{"LateRampFoundWhenSettled",
                  "/EVERY:60",
                  {DisplayEvent, Spoil},
                  {60000, 1000, 60000},
                  "2026-12-18 14:04:02 Gamma Ramp restored \r\n",
                  {FileRamp()}},
        EventCase{"EventWhileSettlingSettlesAgain",
                  "/EVERY:60",
                  {DisplayEvent, DisplayEvent, Spoil},
                  {60000, 1000, 1000, 60000},
                  "2026-12-18 14:04:03 Gamma Ramp restored \r\n",
                  {FileRamp()}},
        EventCase{"IntervalShorterThanTheSettlingTime",
                  "/EVERY:0.5",
                  {DisplayEvent, Spoil},
                  {500, 500, 500},
                  "2026-12-18 14:03:02 Gamma Ramp restored \r\n",
                  {FileRamp()}},
        EventCase{"NoEventNoSettling",
                  "/EVERY:60",
                  {Spoil, [] {}},
                  {60000, 60000, 60000},
                  "2026-12-18 14:04:01 Gamma Ramp restored \r\n",
                  {FileRamp()}},
        EventCase{"SessionEventReloadsAtOnceAndWhenSettledThoughTheReadBackAgrees",
                  "/EVERY:60",
                  {SessionEvent, [] {}, [] {}},
                  {60000, 1000, 60000, 60000},
                  "",
                  {kNudged, FileRamp(), kNudged, FileRamp()}},
        EventCase{"SessionEventOnAChangedRampSaysRestoredOnce",
                  "/EVERY:60",
                  {[] { Spoil(), SessionEvent(); }, [] {}},
                  {60000, 1000, 60000},
                  "2026-12-18 14:04:01 Gamma Ramp restored \r\n",
                  {kNudged, FileRamp(), kNudged, FileRamp()}},
        EventCase{"DisplayEventWhileASessionSettlesStillReloadsWhenSettled",
                  "/EVERY:60",
                  {SessionEvent, DisplayEvent, [] {}},
                  {60000, 1000, 1000, 60000},
                  "",
                  {kNudged, FileRamp(), kNudged, FileRamp()}}),
    [](const auto& info) { return std::string(info.param.name); });

// A storm: after the event at 14:04:01 (60 s in), 250 more 10 ms apart,
// the last of them, 62.5 s in, spoiling the ramp. The checks stay a second
// apart: at the first event, at 61 s and 62 s (on events that come when the
// settling time is over), at 63 s, which restores the ramp the last event
// spoilt, and at 64 s, which settles it; then the interval.
TEST_F(KeepEvents, StormIsCheckedOncePerSettlingTimeAndItsLastEventIsNotLost)
{
    const auto storming = [] {
        DisplayEvent();
        Wait().eventAfterMilliseconds = 10;
    };
    int readsBefore = 0;
    Wait().intervals = {[&] {
        readsBefore = Display().getRampCalls;
        DisplayEvent();
    }};
    Wait().intervals.insert(Wait().intervals.end(), 249, storming);
    Wait().intervals.push_back([&] { Spoil(), storming(); });
    Wait().intervals.insert(Wait().intervals.end(), 2, [] {});
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.output, kKeepStart + "2026-12-18 14:04:04 Gamma Ramp restored \r\n");
    EXPECT_EQ(Display().getRampCalls - readsBefore, 6) << "a read for each of the 5 checks, one more after the restore";
    EXPECT_EQ(Wait().waits.back(), 60000u) << "the interval after the storm";
    EXPECT_EQ(Wait().elapsedMilliseconds, 64000u + 60000u);
    EXPECT_EQ(Display().setRamps.size(), 2u) << "the first load and the one restore";
}

// An event soon after a check that had none before it, the load's or the
// settling one's, is checked when the settling time since that check is
// over, not at the interval.
struct SoonCase {
    const char* name;
    std::vector<std::function<void()>> intervals;
    std::string lines;
    std::vector<std::uint32_t> waits;
};

void PrintTo(const SoonCase& c, std::ostream* os) { *os << c.name; }

class EventSoonAfterACheck : public KeepEvents, public ::testing::WithParamInterface<SoonCase> {};

void SpoilingEventIn10Milliseconds()
{
    Spoil();
    DisplayEvent();
    Wait().eventAfterMilliseconds = 10;
}

TEST_P(EventSoonAfterACheck, IsCheckedWhenTheSettlingTimeIsOver)
{
    Wait().intervals = GetParam().intervals;
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.output, kKeepStart + GetParam().lines);
    EXPECT_EQ(Wait().waits, GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(Keep, EventSoonAfterACheck,
                         ::testing::Values(SoonCase{"AfterTheLoad",
                                                    {SpoilingEventIn10Milliseconds, [] {}, [] {}},
                                                    "2026-12-18 14:03:02 Gamma Ramp restored \r\n",
                                                    {60000, 990, 1000, 60000}},
                                           SoonCase{"AfterTheSettlingCheck",
                                                    {DisplayEvent, [] {}, SpoilingEventIn10Milliseconds, [] {}, [] {}},
                                                    "2026-12-18 14:04:03 Gamma Ramp restored \r\n",
                                                    {60000, 1000, 60000, 990, 1000, 60000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Events that cannot be taken in (the server went) are not left for the
// end of the settling time: the descriptor would wake every wait until then.
TEST_F(KeepEvents, ServerGoneWithinTheSettlingTimeIsToldAtOnce)
{
    Wait().intervals = {DisplayEvent, [] {
                            Display().monitorsAvailable = false;
                            Display().getRampFails = true;
                            DisplayEvent();
                            Wait().eventAfterMilliseconds = 10;
                        }};
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.output,
              kKeepStart + "2026-12-18 14:04:01 Display server gone: the Gamma Ramp can be kept no longer!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Wait().waits, (std::vector<std::uint32_t>{60000, 1000}));
}

// Up does not fit: a step down.
TEST_F(KeepEvents, ReloadOfARampNearTheTopNudgesItsEntryDown)
{
    // 65300 + 257 = 65557 is past the 16-bit limit of 65535, so the nudge must go to 65300 - 257 =
    // 65043.
    const GammaRamp top = WithGreen128(FileRamp(), 65300);
    WriteBytes("day.dat", DumpBytes(top));
    Wait().intervals = {SessionEvent};
    RunWithFakes({"/KEEP", "/EVERY:60", "day.dat"});
    // Entry 0 is the first load, 1 the nudge and 2 the file's ramp; fatal, as the next lines index
    // them.
    ASSERT_GE(Display().setRamps.size(), 3u);
    EXPECT_TRUE(RampsWithin(Display().setRamps[1], WithGreen128(FileRamp(), 65043), 0));
    EXPECT_TRUE(RampsWithin(Display().setRamps[2], top, 0));
}

// A reload that the screen refuses is a restore that failed, although the
// screen read back the ramp before.
TEST_F(KeepEvents, ReloadThatTheScreenRefusesSaysTheRestoreFailed)
{
    // The failure is switched on during the first wait, after the first load has succeeded; set
    // earlier, it would break the start of the run instead.
    Wait().intervals = {[] {
        SessionEvent();
        Display().setRampFails = true;
    }};
    const RunResult run = RunWithFakes({"/KEEP", "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.output, kKeepStart + "2026-12-18 14:04:01 Could not restore Gamma Ramp to device!\r\n");
}

struct CalibrationCase {
    const char* name;
    bool systemLoadsCalibration;
    const char* command;
    std::string errors;  // all of standard error
};

void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

class SystemCalibration : public KeepEvents, public ::testing::WithParamInterface<CalibrationCase> {};

// Said once, whatever events and checks follow; a load that does not stay
// has nothing to say about it.
TEST_P(SystemCalibration, SaidOnceWhenTheKeepStarts)
{
    const CalibrationCase& c = GetParam();
    Display().systemLoadsCalibration = c.systemLoadsCalibration;
    // A session event, its settling, a change with a display event, and its settling: four chances
    // to repeat a message that may appear once at most.
    Wait().intervals = {SessionEvent, [] {}, [] { Spoil(), DisplayEvent(); }, [] {}};
    const RunResult run = RunWithFakes({c.command, "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, 0);
}

// The message needs both the system's own loading and /KEEP; taking either away leaves standard
// error empty.
INSTANTIATE_TEST_SUITE_P(
    Keep, SystemCalibration,
    ::testing::Values(CalibrationCase{"KeepWhileTheSystemLoadsItsOwn", true, "/KEEP",
                                      "kelvara: Windows' calibration management is on: Windows will load its own "
                                      "calibration at sign-in and unlock, and Kelvara will restore its Gamma Ramp "
                                      "after it\n"},
                      CalibrationCase{"KeepWhileTheSystemLoadsNone", false, "/KEEP", ""},
                      CalibrationCase{"SetWhileTheSystemLoadsItsOwn", true, "/SET", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AdvancedColorCase {
    const char* name;
    AdvancedColor advancedColor;
    bool systemLoadsCalibration;
    const char* command;
    std::string errors;  // all of standard error
};

void PrintTo(const AdvancedColorCase& c, std::ostream* os) { *os << c.name; }

class KeptInAdvancedColor : public KeepEvents, public ::testing::WithParamInterface<AdvancedColorCase> {};

// The mode of the kept screen, said once when the keep starts, after the
// calibration loader's line; a load that does not stay says nothing of it.
TEST_P(KeptInAdvancedColor, SaidOnceWhenTheKeepStarts)
{
    const AdvancedColorCase& c = GetParam();
    Display().refusalFacts = RefusalFacts{c.advancedColor, false, false};
    Display().systemLoadsCalibration = c.systemLoadsCalibration;
    Wait().intervals = {SessionEvent, [] {}, [] { Spoil(), DisplayEvent(); }, [] {}};
    const RunResult run = RunWithFakes({c.command, "/EVERY:60", "day.dat"});
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, 0);
}

const std::string kCalibrationManagementOn =
    "kelvara: Windows' calibration management is on: Windows will load its own calibration at sign-in and unlock, "
    "and Kelvara will restore its Gamma Ramp after it\n";

INSTANTIATE_TEST_SUITE_P(
    Keep, KeptInAdvancedColor,
    ::testing::Values(AdvancedColorCase{"Sdr", AdvancedColor::off, false, "/KEEP", ""},
                      AdvancedColorCase{"Hdr", AdvancedColor::hdr, false, "/KEEP", kKeptInHdr},
                      AdvancedColorCase{"ColourManagedSdr", AdvancedColor::wcg, false, "/KEEP", kKeptInAcm},
                      AdvancedColorCase{"ColourManagedSdrAfterTheLoader", AdvancedColor::wcg, true, "/KEEP",
                                        kCalibrationManagementOn + kKeptInAcm},
                      AdvancedColorCase{"SetInHdr", AdvancedColor::hdr, false, "/SET", ""},
                      AdvancedColorCase{"SetInColourManagedSdr", AdvancedColor::wcg, false, "/SET", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
