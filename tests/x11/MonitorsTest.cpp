// The built kelvara on an Xorg dummy server with two and three outputs on, a
// different ramp on each CRTC: which monitor each run reaches, and that it
// reaches no other. Each test lays the outputs out afresh with xrandr.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "support/TestRamps.h"
#include "support/TempFolder.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::ReadBytes;
using support::TempFolder;
using support::WriteBytes;

const std::vector<std::string> kOutputs = {"DUMMY0", "DUMMY1", "DUMMY2"};

struct Placement {
    std::string mode;  // empty: off
    int x = 0;
    int y = 0;
};

// Where DUMMY0, DUMMY1 and DUMMY2 are, and which is primary ("": none). xrandr
// moves the outputs so that the leftmost is at x 0 and the topmost at y 0:
// the layouts below already are.
struct Layout {
    const char* name;
    std::string screen;
    std::vector<Placement> placements;
    std::string primary;
    std::string monitors;  // the /MONITORS lines between banner and end line
    std::string first;     // monitor 1
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

void Apply(const Layout& layout)
{
    std::vector<std::string> xrandr{"xrandr", "--fb", layout.screen};
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
        const Placement& p = layout.placements[i];
        xrandr.insert(xrandr.end(), {"--output", kOutputs[i]});
        if (p.mode.empty()) {
            xrandr.push_back("--off");
        } else {
            xrandr.insert(xrandr.end(), {"--mode", p.mode, "--pos", std::to_string(p.x) + "x" + std::to_string(p.y)});
        }
    }
    if (layout.primary.empty()) {
        xrandr.push_back("--noprimary");
    } else {
        xrandr.insert(xrandr.end(), {"--output", layout.primary, "--primary"});
    }
    RunTool(xrandr);
}

// Distinct for every output, plane and entry.
GammaRamp RampOfOutput(std::size_t output)
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(i * 200 + output * 7);
        ramp.green[i] = static_cast<std::uint16_t>(i * 201 + output * 11 + 1);
        ramp.blue[i] = static_cast<std::uint16_t>(65535 - i * 199 - output * 13);
    }
    return ramp;
}

// A ramp that no output holds before a load.
GammaRamp LoadedRamp()
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(65535 - i * 150);
        ramp.green[i] = static_cast<std::uint16_t>(i * 100 + 5);
        ramp.blue[i] = static_cast<std::uint16_t>(i * 255);
    }
    return ramp;
}

class OnOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RunTool({"xrandr", "--addmode", "DUMMY1", "1024x768"});
        RunTool({"xrandr", "--addmode", "DUMMY2", "800x600"});
    }

    // Lays out the outputs and gives each CRTC its own ramp.
    void Prepare(const Layout& layout)
    {
        Apply(layout);
        for (std::size_t i = 0; i < kOutputs.size(); ++i) {
            if (!layout.placements[i].mode.empty()) {
                SetOutputRamp(kOutputs[i], RampOfOutput(i));
                before[kOutputs[i]] = RampOfOutput(i);
            }
        }
        ASSERT_TRUE(EveryCrtcHolds(before)) << "before the run";
    }

    std::map<std::string, GammaRamp> before;  // every CRTC's ramp before the run
    TempFolder folder;
};

std::size_t IndexOf(const std::string& output)
{
    return static_cast<std::size_t>(std::find(kOutputs.begin(), kOutputs.end(), output) - kOutputs.begin());
}

const Placement k1024At(int x, int y) { return {"1024x768", x, y}; }
const Placement k800At(int x, int y) { return {"800x600", x, y}; }
const Placement kOff{};

const Layout kTwoSideBySide{"TwoSideBySide",
                            "2048x768",
                            {k1024At(0, 0), k1024At(1024, 0), kOff},
                            "DUMMY0",
                            "1: DUMMY0 1024x768+0+0 gamma 256 primary \r\n"
                            "2: DUMMY1 1024x768+1024+0 gamma 256 \r\n",
                            "DUMMY0"};
const Layout kThree{"Three",
                    "2848x768",
                    {k1024At(0, 0), k1024At(1024, 0), k800At(2048, 100)},
                    "DUMMY0",
                    "1: DUMMY0 1024x768+0+0 gamma 256 primary \r\n"
                    "2: DUMMY1 1024x768+1024+0 gamma 256 \r\n"
                    "3: DUMMY2 800x600+2048+100 gamma 256 \r\n",
                    "DUMMY0"};
const Layout kPrimarySwitched{"PrimarySwitched",
                              "2848x768",
                              {k1024At(0, 0), k1024At(1024, 0), k800At(2048, 100)},
                              "DUMMY1",
                              "1: DUMMY1 1024x768+1024+0 gamma 256 primary \r\n"
                              "2: DUMMY0 1024x768+0+0 gamma 256 \r\n"
                              "3: DUMMY2 800x600+2048+100 gamma 256 \r\n",
                              "DUMMY1"};
// The server keeps its CRTCs in output order: the first CRTC is the rightmost here.
const Layout kNoPrimaryRightToLeft{"NoPrimaryRightToLeft",
                                   "2848x768",
                                   {k1024At(1824, 0), k1024At(800, 0), k800At(0, 100)},
                                   "",
                                   "1: DUMMY2 800x600+0+100 gamma 256 \r\n"
                                   "2: DUMMY1 1024x768+800+0 gamma 256 \r\n"
                                   "3: DUMMY0 1024x768+1824+0 gamma 256 \r\n",
                                   "DUMMY2"};
const Layout kStackedNoPrimary{"StackedNoPrimary",
                               "1024x1536",
                               {k1024At(0, 768), k1024At(0, 0), kOff},
                               "",
                               "1: DUMMY1 1024x768+0+0 gamma 256 \r\n"
                               "2: DUMMY0 1024x768+0+768 gamma 256 \r\n",
                               "DUMMY1"};
// DUMMY0 stays the primary output while it is off.
const Layout kPrimaryOff{"PrimaryOff",
                         "1824x768",
                         {kOff, k1024At(800, 0), k800At(0, 100)},
                         "DUMMY0",
                         "1: DUMMY2 800x600+0+100 gamma 256 \r\n"
                         "2: DUMMY1 1024x768+800+0 gamma 256 \r\n",
                         "DUMMY2"};

class EveryLayout : public OnOutputs, public ::testing::WithParamInterface<Layout> {};

TEST_P(EveryLayout, MonitorsListsEachMonitorThatShowsAPicture)
{
    Prepare(GetParam());

    const RunResult run = RunKelvara({"/MONITORS"});

    EXPECT_EQ(run.out, kBanner + GetParam().monitors + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds(before));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_P(EveryLayout, WriteWithoutAChoiceSavesMonitorOne)
{
    Prepare(GetParam());
    const GammaRamp expected = RampOfOutput(IndexOf(GetParam().first));

    const RunResult run = RunKelvara({"/WRITE"});

    EXPECT_EQ(ReadBytes(kDefaultFile), DumpBytes(expected));
    EXPECT_EQ(run.out, X11Head("/WRITE") + kWriteLines + ExpectedListing(expected) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds(before));
}

TEST_P(EveryLayout, SetWithoutAChoiceLoadsMonitorOneOnly)
{
    Prepare(GetParam());
    WriteBytes(kDefaultFile, DumpBytes(LoadedRamp()));

    const RunResult run = RunKelvara({"/SET"});

    std::map<std::string, GammaRamp> after = before;
    after[GetParam().first] = LoadedRamp();
    EXPECT_TRUE(EveryCrtcHolds(after));
    EXPECT_EQ(run.out, X11Head("/SET") + kSetLines + ExpectedListing(LoadedRamp()) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Dummy, EveryLayout,
                         ::testing::Values(kTwoSideBySide, kThree, kPrimarySwitched, kNoPrimaryRightToLeft,
                                           kStackedNoPrimary, kPrimaryOff),
                         [](const auto& info) { return std::string(info.param.name); });

struct Choice {
    const char* name;
    std::string which;   // as given after /MONITOR:
    std::string output;  // the monitor it names
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

// On a layout whose numbering differs from the server's order of outputs.
class ChosenMonitor : public OnOutputs, public ::testing::WithParamInterface<Choice> {};

TEST_P(ChosenMonitor, WriteSavesThatCrtcOnly)
{
    Prepare(kNoPrimaryRightToLeft);
    const GammaRamp expected = RampOfOutput(IndexOf(GetParam().output));

    const RunResult run = RunKelvara({"/WRITE", "/MONITOR:" + GetParam().which, "saved.dat"});

    EXPECT_EQ(ReadBytes("saved.dat"), DumpBytes(expected));
    EXPECT_EQ(run.out, X11Head("/WRITE", "saved.dat", GetParam().output) + kWriteLines + ExpectedListing(expected) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(EveryCrtcHolds(before));
}

TEST_P(ChosenMonitor, SetLoadsThatCrtcAndNoOther)
{
    Prepare(kNoPrimaryRightToLeft);
    WriteBytes("loaded.dat", DumpBytes(LoadedRamp()));

    const RunResult run = RunKelvara({"/SET", "loaded.dat", "/MONITOR:" + GetParam().which});

    std::map<std::string, GammaRamp> after = before;
    after[GetParam().output] = LoadedRamp();
    EXPECT_TRUE(EveryCrtcHolds(after));
    EXPECT_EQ(run.out, X11Head("/SET", "loaded.dat", GetParam().output) + kSetLines + ExpectedListing(LoadedRamp()) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Dummy, ChosenMonitor,
                         ::testing::Values(Choice{"NumberOne", "1", "DUMMY2"}, Choice{"NumberTwo", "2", "DUMMY1"},
                                           Choice{"LastNumber", "3", "DUMMY0"},
                                           Choice{"Name", "DUMMY1", "DUMMY1"},
                                           Choice{"NameOfTheFirstOutput", "dummy0", "DUMMY0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Missing {
    const char* name;
    std::string which;
};

void PrintTo(const Missing& c, std::ostream* os) { *os << c.name; }

// On the layout whose primary is off.
class MissingMonitor : public OnOutputs, public ::testing::WithParamInterface<Missing> {};

TEST_P(MissingMonitor, WriteCreatesNoFile)
{
    Prepare(kPrimaryOff);

    const RunResult run = RunKelvara({"/WRITE", "/MONITOR:" + GetParam().which, "saved.dat"});

    EXPECT_EQ(run.out, Opening("/WRITE", "saved.dat") + NotThere(GetParam().which));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_TRUE(EveryCrtcHolds(before));
}

TEST_P(MissingMonitor, SetChangesNoRamp)
{
    Prepare(kPrimaryOff);
    WriteBytes("loaded.dat", DumpBytes(LoadedRamp()));

    const RunResult run = RunKelvara({"/SET", "/MONITOR:" + GetParam().which, "loaded.dat"});

    EXPECT_EQ(run.out, Opening("/SET", "loaded.dat") + NotThere(GetParam().which));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(EveryCrtcHolds(before));
}

INSTANTIATE_TEST_SUITE_P(Dummy, MissingMonitor,
                         ::testing::Values(Missing{"NumberPastTheLast", "3"}, Missing{"NumberZero", "0"},
                                           Missing{"OutputThatIsOff", "DUMMY0"},
                                           Missing{"OutputNeverOn", "DUMMY7"}, Missing{"UnknownName", "HDMI-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::x11
