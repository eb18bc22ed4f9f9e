// The built kelvara on the X display of a Wayland compositor (weston's
// headless backend with Xwayland, started by on-weston-xwayland.sh). Its
// RandR gamma answers success and changes nothing, so kelvara treats it as a
// display without gamma and says why. Xwayland 22 has no XWAYLAND
// extension: it is known by its outputs' "RANDR Emulation" property.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::DistinctRamp;
using support::TempFolder;
using support::WriteBytes;

class OnXwayland : public ::testing::Test {
protected:
    // After the run's own lines on standard error, `before`.
    void ExpectTheWaylandLine(const RunResult& run, const std::string& before = "")
    {
        EXPECT_EQ(run.err, before + "kelvara: the X display '" + *OwnDisplay() +
                               "' belongs to a Wayland compositor, whose gamma cannot be set through X\n");
    }
    TempFolder folder;
};

TEST_F(OnXwayland, WriteSavesNothing)
{
    const RunResult run = RunKelvara({"/WRITE"});

    EXPECT_EQ(run.out, X11Head("/WRITE") + kNotRead);
    EXPECT_EQ(run.status, 1);
    ExpectTheWaylandLine(run);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OnXwayland, WriteOfTheChosenMonitorSavesNothing)
{
    const RunResult run = RunKelvara({"/WRITE", "/MONITOR:XWAYLAND0"});

    EXPECT_EQ(run.out, X11Head("/WRITE", kDefaultFile, "XWAYLAND0") + kNotRead);
    EXPECT_EQ(run.status, 1);
    ExpectTheWaylandLine(run);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OnXwayland, SetSaysTheRampIsNotSet)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));

    const RunResult run = RunKelvara({"/SET"});

    EXPECT_EQ(run.out, X11Head("/SET") + kNotSet + ExpectedListing(DistinctRamp()) + kEnd);
    EXPECT_EQ(run.status, 1);
    ExpectTheWaylandLine(run);
}

TEST_F(OnXwayland, MonitorsListsTheOutputsAndSaysTheirGammaIsOutOfReach)
{
    const RunResult run = RunKelvara({"/MONITORS"});

    EXPECT_EQ(run.out, kBanner + "1: XWAYLAND0 1280x720+0+0 gamma 256 \r\n" + kEnd);
    EXPECT_EQ(run.status, 0);
    ExpectTheWaylandLine(run);
}

TEST_F(OnXwayland, ListListsZerosAndSaysSo)
{
    const RunResult run = RunKelvara({"/LIST"});

    EXPECT_EQ(run.out, X11Head("/LIST") + ExpectedListing(GammaRamp{}) + kEnd);
    EXPECT_EQ(run.status, 0);
    ExpectTheWaylandLine(run, support::UnknownWord("/LIST"));
}

}  // namespace
}  // namespace kelvara::x11
