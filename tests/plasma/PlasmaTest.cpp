// The built kelvara in a Plasma Wayland session (XDG_CURRENT_DESKTOP names
// KDE, WAYLAND_DISPLAY is set), where KWin lets no program read or set a
// gamma table: every command that needs the display fails with status 1 and
// a line on standard error that says what Plasma allows instead, and no file
// is touched. The Plasma backend knows the session by its names alone and
// never connects: no compositor runs here, and no X display is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "support/KelvaraRun.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::plasma {

using namespace support;
namespace {

const std::string kAllows =
    "kelvara: Plasma lets no program read or set the Gamma Ramp: it loads the calibration of the ICC profile "
    "assigned to the output; assign one in System Settings > Display and Monitor > Display Configuration > "
    "Color profile, or with kscreen-doctor output.NAME.iccprofile.PATH\n";
const std::string kNoList = "kelvara: KWin names its outputs to privileged clients only: Kelvara cannot list them\n";
// Plasma has no CMM and no ICM, and names no monitor for colord.
const std::string kReport = kIcmOff + ProfileLine(kNoProfile);
const std::string kNotSetLines = kSetRefused + kIcmOff;

struct PlasmaCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
};

void PrintTo(const PlasmaCase& c, std::ostream* os) { *os << c.name; }

class InPlasma : public ::testing::TestWithParam<PlasmaCase> {
protected:
    void SetUp() override
    {
        setenv("WAYLAND_DISPLAY", "kelvara-no-compositor", 1);
        setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    }
    TempFolder folder;
};

TEST_P(InPlasma, FailsSayingWhatPlasmaAllowsAndTouchesNoFile)
{
    const PlasmaCase& c = GetParam();
    const RunResult run = RunKelvara(c.arguments, std::nullopt);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"day.dat"}) << "only the file the test wrote is there";
    EXPECT_EQ(ReadBytes("day.dat"), DumpBytes(DistinctRamp()));
}

// The save and the check read the screen's ramp: Plasma cannot give it, and
// it cannot set one either, so the line of a display that sets but does not
// read back would be wrong here. /KEEP asks for the monitors to watch first.
INSTANTIATE_TEST_SUITE_P(
    Commands, InPlasma,
    ::testing::Values(
        PlasmaCase{"Write", {"/WRITE", "saved.dat"}, Opening("/WRITE", "saved.dat") + kReport + kNotRead, kAllows},
        PlasmaCase{"Check", {"/CHECK", "day.dat"}, Opening("/CHECK", "day.dat") + kReport + kNotRead, kAllows},
        PlasmaCase{"Set", {"/SET", "day.dat"},
                   Opening("/SET", "day.dat") + kReport + kNotSetLines + ExpectedListing(DistinctRamp()) + kEnd,
                   kAllows},
        PlasmaCase{"Reset", {"/RESET"},
                   Opening("/RESET", kResetFile) + kReport + kNotSetLines + ExpectedListing(LinearRamp(257)) + kEnd,
                   kAllows},
        PlasmaCase{"Keep", {"/KEEP", "day.dat"},
                   Opening("/KEEP", "day.dat") + kReport + kNotSetLines + ExpectedListing(DistinctRamp()) + kEnd,
                   kNoList + kAllows},
        PlasmaCase{"Monitors", {"/MONITORS"}, kBanner + kNoMonitors, kNoList},
        PlasmaCase{"ChosenMonitor", {"/SET", "/MONITOR:1", "day.dat"}, Opening("/SET", "day.dat") + NotThere("1"),
                   kNoList}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::plasma
