// The built kelvara in a Plasma Wayland session (XDG_CURRENT_DESKTOP names
// KDE, WAYLAND_DISPLAY is set), where KWin lets no program read or set a
// gamma table: every command that needs the display's ramp fails with
// status 1 and a line on standard error that says what Plasma allows
// instead, and no file is touched. The monitors are KWin's output devices,
// and the profile line names the ICC profile KWin applies to the screen's
// output: here against kelvara-test-kwin (TestKwin.h), and with no
// compositor behind WAYLAND_DISPLAY. No X display is given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestKwin.h"
#include "support/ExpectedLines.h"
#include "support/FullListener.h"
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
// Plasma has no CMM and no ICM. Monitor 1, the top-left output, is DP-1,
// which has no profile; HDMI-A-1 has one.
const std::string kReport = kIcmOff + ProfileLine(kNoProfile);
const std::string kHdmiReport = MonitorLine("HDMI-A-1") + kIcmOff + ProfileLine(kOldProfile);
const std::string kNotSetLines = kSetRefused + kIcmOff;
const std::string kMonitors = kBanner +
                              "1: DP-1 1920x1080+0+0 \r\n"
                              "2: HDMI-A-1 1280x1024+1920+0 \r\n" +
                              kEnd;

struct PlasmaCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const PlasmaCase& c, std::ostream* os) { *os << c.name; }

class InPlasma : public ::testing::TestWithParam<PlasmaCase> {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    }

    void RunAndTouchNoFile(const PlasmaCase& c)
    {
        const RunResult run = RunKelvara(c.arguments, std::nullopt);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{"day.dat"}) << "only the file the test wrote is there";
        EXPECT_EQ(ReadBytes("day.dat"), DumpBytes(DistinctRamp()));
    }

    TempFolder folder;
};

class WithKwin : public InPlasma {
protected:
    TestKwin kwin{{}};
};

TEST_P(WithKwin, SaysWhatPlasmaAllowsAndTouchesNoFile) { RunAndTouchNoFile(GetParam()); }

// The save and the check read the screen's ramp: Plasma cannot give it, and
// it cannot set one either, so the line of a display that sets but does not
// read back would be wrong here.
INSTANTIATE_TEST_SUITE_P(
    Commands, WithKwin,
    ::testing::Values(
        PlasmaCase{"Write", {"/WRITE", "saved.dat"}, Opening("/WRITE", "saved.dat") + kReport + kNotRead, kAllows, 1},
        PlasmaCase{"Check", {"/CHECK", "day.dat"}, Opening("/CHECK", "day.dat") + kReport + kNotRead, kAllows, 1},
        PlasmaCase{"Set", {"/SET", "day.dat"},
                   Opening("/SET", "day.dat") + kReport + kNotSetLines + ExpectedListing(DistinctRamp()) + kEnd,
                   kAllows, 1},
        PlasmaCase{"Reset", {"/RESET"},
                   Opening("/RESET", kResetFile) + kReport + kNotSetLines + ExpectedListing(LinearRamp(257)) + kEnd,
                   kAllows, 1},
        PlasmaCase{"Keep", {"/KEEP", "day.dat"},
                   Opening("/KEEP", "day.dat") + kReport + kNotSetLines + ExpectedListing(DistinctRamp()) + kEnd,
                   kAllows, 1},
        PlasmaCase{"Monitors", {"/MONITORS"}, kMonitors, "", 0},
        PlasmaCase{"ChosenByNumber", {"/SET", "/MONITOR:1", "day.dat"},
                   Opening("/SET", "day.dat") + MonitorLine("DP-1") + kReport + kNotSetLines +
                       ExpectedListing(DistinctRamp()) + kEnd,
                   kAllows, 1},
        PlasmaCase{"ProfileOfTheChosenOutput", {"/WRITE", "/MONITOR:hdmi-a-1", "saved.dat"},
                   Opening("/WRITE", "saved.dat") + kHdmiReport + kNotRead, kAllows, 1},
        PlasmaCase{"NotThere", {"/SET", "/MONITOR:3", "day.dat"}, Opening("/SET", "day.dat") + NotThere("3"), "",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// From Plasma 6.1 on KWin applies an output's profile only while it takes
// the output's colours from it: with the sRGB or the EDID source the
// profile assigned is not the screen's.
class WithKwinOfOtherSources : public InPlasma {
protected:
    TestKwin kwin{{"--output", "DP-2:800x600+0+1080:/srgb.icc:0", "--output", "DP-3:800x600+800+1080:/edid.icc:2"}};
};

TEST_F(WithKwinOfOtherSources, TheProfileOfAnotherSourceIsNotTheScreens)
{
    for (const char* output : {"DP-2", "DP-3"}) {
        RunAndTouchNoFile({output,
                           {"/WRITE", std::string("/MONITOR:") + output, "saved.dat"},
                           Opening("/WRITE", "saved.dat") + MonitorLine(output) + kReport + kNotRead,
                           kAllows,
                           1});
    }
}

// Installing a calibration assigns the profile made of it to the output,
// where KWin of Plasma 6 loads it itself: the test compositor's log shows
// the configurations KWin was sent and how they were answered.
class InstallingInPlasma : public InPlasma {
protected:
    void SetUp() override
    {
        InPlasma::SetUp();
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    // The name an install made today gives a profile for `output`.
    std::string MadeProfile(const std::string& output) const
    {
        const std::time_t now = std::time(nullptr);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
        return (folder.path() / "data" / "icc" / ("Kelvara-" + output + "-" + date + ".icc")).string();
    }

    std::vector<std::string> ProfileFolder() const
    {
        std::vector<std::string> names;
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "data" / "icc", none)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

const std::string kNoEdid = ErrorLine("DP-1: no EDID; the profile has sRGB's colorants, white point and tone curves");
const std::string kKwinApplies = ErrorLine("the desktop applies its monitors' profiles itself and takes no Gamma Ramp "
                                           "from programs: the monitor reports the profile it was given as its own");

std::string InstallOpening(const std::string& monitor)
{
    return Opening("/INSTALL", "day.dat") + MonitorLine(monitor);
}

std::string UninstallOpening(const std::string& monitor)
{
    return kBanner + WordLine("/UNINSTALL") + MonitorLine(monitor);
}

TEST_F(InstallingInPlasma, TheProfileIsAssignedToTheOutputAndWhatItHadComesBack)
{
    const TestKwin kwin{{}};
    const std::string made = MadeProfile("DP-1");
    RunResult run = RunKelvara({"/INSTALL", "day.dat"}, std::nullopt);
    EXPECT_EQ(run.out, InstallOpening("DP-1") + kWroteFile + InstalledLine(made) + kEnd);
    EXPECT_EQ(run.err, kNoEdid + kKwinApplies);
    EXPECT_EQ(run.status, 0);
    const std::string profile = ReadBytes(made);
    ASSERT_GT(profile.size(), 128u);
    EXPECT_EQ(profile.substr(36, 4), "acsp") << "an ICC profile";
    EXPECT_EQ(kwin.Configured(), (std::vector<std::string>{"DP-1 icc " + made, "DP-1 source 1", "apply applied"}));

    // The report names the profile KWin applies now.
    run = RunKelvara({"/WRITE", "saved.dat"}, std::nullopt);
    EXPECT_EQ(run.out, Opening("/WRITE", "saved.dat") + kIcmOff + ProfileLine(made) + kNotRead);

    run = RunKelvara({"/UNINSTALL"}, std::nullopt);
    EXPECT_EQ(run.out, UninstallOpening("DP-1") + UninstalledLine(made) + kEnd);
    EXPECT_EQ(run.err, kKwinApplies);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(kwin.Configured(), (std::vector<std::string>{"DP-1 icc " + made, "DP-1 source 1", "apply applied",
                                                          "DP-1 icc ", "DP-1 source 0", "apply applied"}))
        << "DP-1 had no profile, from sRGB";
    EXPECT_EQ(ProfileFolder(), std::vector<std::string>{}) << "the profile no output uses is removed";
    EXPECT_TRUE(std::filesystem::is_empty(kwin.StateHome() / "kelvara" / "plasma")) << "the earlier one given back";

    run = RunKelvara({"/UNINSTALL"}, std::nullopt);
    EXPECT_EQ(run.out, UninstallOpening("DP-1") + kNothingOfKelvaras);
    EXPECT_EQ(run.status, 1);
}

// KWin keeps one profile an output: a second install takes the first one's
// place, whose file no output has any more and goes; the uninstall gives
// back what the output had before the first.
TEST_F(InstallingInPlasma, ASecondInstallTakesTheFirstsPlace)
{
    const TestKwin kwin{{}};
    const std::string first = MadeProfile("DP-1");
    const std::string second = first.substr(0, first.size() - 4) + "-2.icc";
    ASSERT_EQ(RunKelvara({"/INSTALL", "day.dat"}, std::nullopt).status, 0);
    const RunResult run = RunKelvara({"/INSTALL", "day.dat"}, std::nullopt);
    EXPECT_EQ(run.out, InstallOpening("DP-1") + kWroteFile + InstalledLine(second) + kEnd);
    EXPECT_EQ(run.err, kNoEdid + ErrorLine(first + ": replaced, and no monitor uses it any more: removed") +
                           kKwinApplies);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ProfileFolder(), std::vector<std::string>{std::filesystem::path(second).filename().string()});
    ASSERT_EQ(RunKelvara({"/UNINSTALL"}, std::nullopt).status, 0);
    const std::vector<std::string> configured = kwin.Configured();
    ASSERT_EQ(configured.size(), 9u);
    EXPECT_EQ(configured[6], "DP-1 icc ") << "what DP-1 had before the first install";
    EXPECT_EQ(ProfileFolder(), std::vector<std::string>{});
}

// A file of Kelvara's name that no install wrote (not in the profiles'
// folder) is the user's: replaced on the output, it stays.
TEST_F(InstallingInPlasma, AReplacedFileOutsideTheProfilesFolderStays)
{
    const std::string own = (folder.path() / "Kelvara-mine.icc").string();
    WriteBytes(own, "the user's own");
    const TestKwin kwin{{"--output", "DP-2:800x600+0+1080:" + own}};
    const RunResult run = RunKelvara({"/INSTALL", "day.dat", "/MONITOR:DP-2"}, std::nullopt);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("removed"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(own), "the user's own");
}

// An output with a profile of its own gets that one back.
TEST_F(InstallingInPlasma, AnOutputsOwnProfileComesBack)
{
    const TestKwin kwin{{}};
    const std::string made = MadeProfile("HDMI-A-1");
    RunResult run = RunKelvara({"/INSTALL", "day.dat", "/MONITOR:2"}, std::nullopt);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = RunKelvara({"/UNINSTALL", "/MONITOR:HDMI-A-1"}, std::nullopt);
    EXPECT_EQ(run.out, UninstallOpening("HDMI-A-1") + UninstalledLine(made) + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(kwin.Configured(),
              (std::vector<std::string>{"HDMI-A-1 icc " + made, "HDMI-A-1 source 1", "apply applied",
                                        "HDMI-A-1 icc " + kOldProfile, "HDMI-A-1 source 1", "apply applied"}));
}

// KWin takes one file for two outputs: it stays until neither has it.
TEST_F(InstallingInPlasma, AProfileFileStaysWhileAnotherOutputHasIt)
{
    const std::string shared = (folder.path() / "data" / "icc" / "Kelvara-shared.icc").string();
    std::filesystem::create_directories(folder.path() / "data" / "icc");
    WriteBytes(shared, "profile bytes");
    const TestKwin kwin{{"--output", "DP-2:800x600+0+1080:" + shared, "--output", "DP-3:800x600+800+1080:" + shared}};
    RunResult run = RunKelvara({"/UNINSTALL", "/MONITOR:DP-2"}, std::nullopt);
    EXPECT_EQ(run.out, UninstallOpening("DP-2") + UninstalledLine(shared) + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(shared)) << "DP-3 still has it";
    run = RunKelvara({"/UNINSTALL", "/MONITOR:DP-3"}, std::nullopt);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(std::filesystem::exists(shared)) << "no output has it now";
}

struct RefusedInstall {
    const char* name;
    std::vector<std::string> kwinOptions;
    std::string out;  // after the opening
    std::string err;  // after the EDID's line, where a profile was made; {made} stands for its file
    bool profileMade;
};

const RefusedInstall kRefusedInstalls[] = {
    RefusedInstall{"Plasma5Management",
                   {"--management-version", "5"},
                   kNoLoader,
                   "kelvara: KWin takes no ICC profile for an output here: its output management "
                   "(kde_output_management_v2) is version 5, and the ICC profile request came with version 6, in "
                   "Plasma 6; the KWin of Plasma 5 applies no ICC profile on Wayland and takes no Gamma Ramp from "
                   "programs, so nothing keeps a calibration in this session (a Plasma session on X11 does: there "
                   "Kelvara hands it to colord, or /KEEP holds it)\n",
                   false},
    RefusedInstall{"NoManagement",
                   {"--no-management"},
                   kNoLoader,
                   "kelvara: the Wayland compositor 'kelvara-kwin-0' offers no output management "
                   "(kde_output_management_v2): no ICC profile can be assigned to its outputs\n",
                   false},
    RefusedInstall{"KwinRefuses",
                   {"--answer", "failed"},
                   kWroteFile + kNotInstalled,
                   "kelvara: KWin refused the ICC profile '{made}' for output 'DP-1': the output keeps the profile "
                   "it had\n",
                   true},
};

// Where KWin takes no profile or refuses this one, nothing is left: no
// profile file, no record of what the output had, the same assignment.
TEST_F(InstallingInPlasma, ARefusalLeavesNothingBehind)
{
    for (const RefusedInstall& c : kRefusedInstalls) {
        SCOPED_TRACE(c.name);
        const TestKwin kwin{c.kwinOptions};
        const RunResult run = RunKelvara({"/INSTALL", "day.dat"}, std::nullopt);
        EXPECT_EQ(run.out, InstallOpening("DP-1") + c.out);
        std::string err = c.err;
        if (const std::size_t made = err.find("{made}"); made != std::string::npos) {
            err.replace(made, 6, MadeProfile("DP-1"));
        }
        EXPECT_EQ(run.err, (c.profileMade ? kNoEdid : "") + err);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ProfileFolder(), std::vector<std::string>{});
        const std::filesystem::path records = kwin.StateHome() / "kelvara" / "plasma";
        EXPECT_TRUE(!std::filesystem::exists(records) || std::filesystem::is_empty(records));
        for (const std::string& line : kwin.Configured()) {
            EXPECT_TRUE(line.starts_with("DP-1 ") || line.starts_with("apply ")) << line;
        }
    }
}

// A KWin whose queue of connections is full: the connect is a wait with the
// deadline, as every other one, not one that lasts for good.
TEST(PlasmaConnect, ToAKwinThatAcceptsNoConnectionsIsGivenUpAtTheDeadline)
{
    TempFolder folder;
    const support::FullListener full(folder.path() / "kelvara-full-kwin");
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    setenv("WAYLAND_DISPLAY", "kelvara-full-kwin", 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    unsetenv("DISPLAY");
    const RunResult run = support::StartKelvara({"/MONITORS"}, std::nullopt)->Finish(std::chrono::seconds(8));
    EXPECT_FALSE(run.hung) << "still connecting 3 s past the deadline";
    EXPECT_EQ(run.err, "kelvara: the Wayland compositor 'kelvara-full-kwin' did not take the connection within 5 "
                       "seconds (it accepts no more connections)\n");
    EXPECT_EQ(run.status, 1);
}

// No compositor behind WAYLAND_DISPLAY: the monitors and the profile cannot
// be asked, which the run says once; the ramp's refusal stays.
class WithoutCompositor : public InPlasma {
protected:
    void SetUp() override
    {
        InPlasma::SetUp();
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "kelvara-no-compositor", 1);
    }
};

const std::string kNoKwin = "kelvara: cannot connect to the Wayland compositor 'kelvara-no-compositor': No such file or directory\n";

TEST_P(WithoutCompositor, SaysSoOnceAndTouchesNoFile) { RunAndTouchNoFile(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Commands, WithoutCompositor,
    ::testing::Values(
        PlasmaCase{"Write", {"/WRITE", "saved.dat"}, Opening("/WRITE", "saved.dat") + kReport + kNotRead,
                   kNoKwin + kAllows, 1},
        PlasmaCase{"Set", {"/SET", "day.dat"},
                   Opening("/SET", "day.dat") + kReport + kNotSetLines + ExpectedListing(DistinctRamp()) + kEnd,
                   kNoKwin + kAllows, 1},
        PlasmaCase{"Monitors", {"/MONITORS"}, kBanner + kNoMonitors, kNoKwin, 1},
        PlasmaCase{"ChosenMonitor", {"/SET", "/MONITOR:1", "day.dat"}, Opening("/SET", "day.dat") + NotThere("1"),
                   kNoKwin, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::plasma
