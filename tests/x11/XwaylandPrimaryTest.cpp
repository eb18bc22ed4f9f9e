// The built kelvara on the X display of a Wayland compositor (weston's
// headless backend with Xwayland, started by on-weston-xwayland.sh) whose
// output is made the primary: a run that needs monitor 1 then asks about the
// primary alone, and knows Xwayland by that output's "RANDR Emulation"
// property. (Left without a primary, Xwayland has the whole layout read:
// XwaylandTest.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/KelvaraRun.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

class OnXwaylandWithAPrimary : public ::testing::Test {
protected:
    void SetUp() override { RunTool({"xrandr", "--output", "XWAYLAND0", "--primary"}); }
    TempFolder folder;
};

std::string WaylandLine()
{
    return "kelvara: the X display '" + *OwnDisplay() +
           "' belongs to a Wayland compositor, whose gamma cannot be set through X\n";
}

TEST_F(OnXwaylandWithAPrimary, WriteSavesNothing)
{
    const RunResult run = RunKelvara({"/WRITE"});

    EXPECT_EQ(run.out, X11Head("/WRITE") + kNotRead);
    EXPECT_EQ(run.err, WaylandLine());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OnXwaylandWithAPrimary, SetSaysTheRampIsNotSet)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));

    const RunResult run = RunKelvara({"/SET"});

    EXPECT_EQ(run.out, X11Head("/SET") + kNotSet + ExpectedListing(DistinctRamp()) + kEnd);
    EXPECT_EQ(run.err, WaylandLine());
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace kelvara::x11
