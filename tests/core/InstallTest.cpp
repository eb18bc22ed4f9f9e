// /INSTALL and /UNINSTALL on the fakes, with real files in the profiles'
// folder: the profile made of each kind of file and made the default, never
// over another file, its curves loaded and stored on the display; every way
// without a loader and every failure leaving nothing installed and the earlier
// default in place; the earlier default back after /UNINSTALL, its curves
// loaded, and a profile file removed once no monitor uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/Install.h"
#include "fakes/FakeColorManagement.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeProfileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/ExpectedLines.h"
#include "support/ProfileBytes.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

using Curve = std::vector<std::uint16_t>;
using Names = std::vector<std::string>;

// The fakes' clock reads 2026-12-18; monitor 1 is DUMMY0, the primary.
const std::string kMadeName = "Kelvara-DUMMY0-2026-12-18.icc";
const std::string kNoEdid = "DUMMY0: no EDID; the profile has sRGB's colorants, white point and tone curves";

// A .cal file of three rows: red 0, 0.5, 1; green 1, 0.5, 0; blue 0, 0.1, 0.2.
const std::string kCal =
    "CAL\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\nBEGIN_DATA\n0 0 1 0\n0.5 0.5 0.5 0.1\n1 1 0 0.2\nEND_DATA\n";

// What the fake library takes for a profile ('acsp' at 36); its vcgt tag
// is kTag: red 0 to 65535, green 65535 to 0, blue 0 to 25500.
std::string SourceProfile(char filler)
{
    std::string bytes(600, filler);
    return bytes.replace(36, 4, "acsp");
}
const std::vector<unsigned char> kTag = {'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 0x00, 0x02,
                                         0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                         0x63, 0x9C};

Bytes FileBytes(const std::filesystem::path& file)
{
    const std::string text = ReadBytes(file);
    return Bytes(text.begin(), text.end());
}

Names NamesIn(const std::filesystem::path& folder)
{
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The ramp that /SET of the file leaves on a fresh fake monitor: what an
// install of it must load.
GammaRamp RampThatSetLoads(const std::string& file)
{
    const FakeDisplay kept = Display();
    Display().monitors[1].ramp = GammaRamp{};
    RunWithFakes({"/SET", file, "/MONITOR:DUMMY0"});
    const GammaRamp loaded = Display().monitors[1].ramp;
    Display() = kept;
    return loaded;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().monitors = {
            {MonitorInfo{"DUMMY1", 1024, 0, 1024, 768, 256, false}, LinearRamp(2)},
            {MonitorInfo{"DUMMY0", 0, 0, 1024, 768, 256, true}, LinearRamp(3)},
        };
        std::filesystem::remove_all("icc");
        std::filesystem::create_directory("icc");
        ColorManagement().profiles = IccFolder().string();
        WriteBytes(kEarlier, SourceProfile('e'));
        ColorManagement().associations["DUMMY0"] = {kEarlier};
    }
    std::filesystem::path IccFolder() const { return folder.path() / "icc"; }
    std::string Made(const std::string& name = kMadeName) const { return (IccFolder() / name).string(); }
    // Nothing installed: the folder as it was, DUMMY0's default the earlier
    // one, no ramp set, nothing stored on the display.
    void ExpectNothingInstalled(const std::string& what)
    {
        EXPECT_EQ(NamesIn(IccFolder()), Names{}) << what;
        EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier}) << what;
        EXPECT_EQ(Display().setRampCalls, 0) << what;
        EXPECT_EQ(Display().storedFor, std::vector<NarrowText>{}) << what;
    }
    const TempFolder folder;
    const std::string kEarlier = (folder.path() / "earlier.icc").string();
};

// Each kind of file becomes DUMMY0's default, its earlier default kept
// behind it, and its curves are loaded as /SET loads them.
TEST_F(Install, EachKindOfFileBecomesTheDefault)
{
    struct Kind {
        std::string file;
        std::string content;
        std::string readLine;
        std::string errors;
        std::vector<Curve> curves;  // of the made profile; none: the file is installed as it is
    };
    const GammaRamp distinct = DistinctRamp();
    const Kind kinds[] = {
        {kDefaultFile, DumpBytes(distinct), "", ErrorLine(kNoEdid),
         {Curve(distinct.red.begin(), distinct.red.end()), Curve(distinct.green.begin(), distinct.green.end()),
          Curve(distinct.blue.begin(), distinct.blue.end())}},
        {"curves.cal", kCal, CalFileLine(3), ErrorLine(kNoEdid),
         {Curve{0, 32768, 65535}, Curve{65535, 32768, 0}, Curve{0, 6554, 13107}}},
        {"display.icc", SourceProfile('p'), VcgtTableLine(2), "", {}},
    };
    for (const Kind& kind : kinds) {
        SetUp();
        Profiles().vcgtTag = kTag;
        WriteBytes(kind.file, kind.content);
        const GammaRamp expectedRamp = RampThatSetLoads(kind.file);
        const RunResult run = RunWithFakes({"/install", kind.file});
        EXPECT_EQ(run.output, Opening("/INSTALL", kind.file) + kind.readLine + MonitorLine("DUMMY0") + kWroteFile +
                                  InstalledLine(Made()) + kSetOk + kEnd)
            << kind.file;
        EXPECT_EQ(run.errors, kind.errors) << kind.file;
        EXPECT_EQ(run.status, 0) << kind.file;
        EXPECT_EQ(NamesIn(IccFolder()), Names{kMadeName}) << kind.file;
        EXPECT_EQ(ColorManagement().associations["DUMMY0"], (std::vector<NarrowText>{Made(), kEarlier})) << kind.file;
        const Bytes profile = FileBytes(Made());
        if (kind.curves.empty()) {
            EXPECT_EQ(ReadBytes(Made()), kind.content) << kind.file;
        } else {
            EXPECT_EQ(VcgtCurves(profile), kind.curves) << kind.file;
            EXPECT_EQ(DescriptionOf(profile), "Kelvara calibration of DUMMY0, 2026-12-18") << kind.file;
        }
        EXPECT_TRUE(RampsAgree(Display().monitors[1].ramp, expectedRamp)) << kind.file;
        EXPECT_EQ(Display().monitors[1].ramp.green, expectedRamp.green) << kind.file;
        EXPECT_EQ(Display().monitors[0].ramp.red, LinearRamp(2).red) << kind.file << ": DUMMY1 untouched";
        EXPECT_EQ(Display().storedProfile, profile) << kind.file;
        EXPECT_EQ(Display().storedFor, std::vector<NarrowText>{"DUMMY0"}) << kind.file;
    }
}

// /MONITOR: names the monitor whose default it becomes, whose EDID gives its
// colours and whose name its file's.
TEST_F(Install, TheMonitorNamedGetsIt)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/INSTALL", "/MONITOR:2"});
    const std::string made = Made("Kelvara-DUMMY1-2026-12-18.icc");
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY1") + kWroteFile + InstalledLine(made) + kSetOk + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ColorManagement().associations["DUMMY1"], std::vector<NarrowText>{made});
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier});
    EXPECT_EQ(Display().monitors[0].ramp.red, DistinctRamp().red);
    EXPECT_EQ(Display().storedFor, std::vector<NarrowText>{"DUMMY1"});
}

// A name that is taken is never written over: the next number is.
TEST_F(Install, AnotherFileIsNeverReplaced)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    WriteBytes(IccFolder() / kMadeName, "someone's own");
    WriteBytes(IccFolder() / "Kelvara-DUMMY0-2026-12-18-2.icc", "an earlier install");
    const RunResult run = RunWithFakes({"/INSTALL"});
    const std::string made = Made("Kelvara-DUMMY0-2026-12-18-3.icc");
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(made) + kSetOk + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(IccFolder() / kMadeName), "someone's own");
    EXPECT_EQ(ReadBytes(IccFolder() / "Kelvara-DUMMY0-2026-12-18-2.icc"), "an earlier install");
    EXPECT_EQ(TextAt(FileBytes(made), 36, 4), "acsp");
}

// A link that leads nowhere is a name taken all the same, though a look
// finds no file there: the move refuses to replace it, and the next name is
// taken.
TEST_F(Install, ALinkToNothingIsNotReplaced)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    std::filesystem::create_symlink("/nonexistent/target", IccFolder() / kMadeName);
    const RunResult run = RunWithFakes({"/INSTALL"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(IccFolder() / kMadeName));
    EXPECT_EQ(std::filesystem::read_symlink(IccFolder() / kMadeName), "/nonexistent/target");
    EXPECT_EQ(ColorManagement().associations["DUMMY0"].front(), Made("Kelvara-DUMMY0-2026-12-18-2.icc"));
    EXPECT_EQ(NamesIn(IccFolder()), (Names{"Kelvara-DUMMY0-2026-12-18-2.icc", kMadeName}));
}

// Where nothing would apply an installed profile, the run says how the
// calibration is kept instead, and installs nothing.
TEST_F(Install, WithoutALoaderNothingIsInstalled)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string lines;  // after the opening lines
        std::string errors;
    };
    const Case cases[] = {
        {"a display without a loader", [] { Display().setOnly = true; }, kNoLoader,
         NoLoaderKeep("this desktop applies no installed profile to its monitors")},
        {"a display that takes no ramp",
         [] { Display().can = DisplayCapabilities{.readsBack = false, .setOutlivesProcess = true, .setsRamp = false}; },
         kNoLoader,
         ErrorLine("this desktop applies no installed profile to its monitors. The desktop's own display settings "
                   "take a profile: /EXPORT writes it")},
        {"no service for the folders", [] { ColorManagement().foldersAnswer = ColorOutcome::NoLoader; },
         MonitorLine("DUMMY0") + kNoLoader, NoLoaderKeep("the service said no")},
        {"no device for the association", [] { ColorManagement().associateAnswer = ColorOutcome::NoLoader; },
         MonitorLine("DUMMY0") + kWroteFile + kNoLoader, ErrorLine(kNoEdid) + NoLoaderKeep("the service said no")},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
        c.arrange();
        const RunResult run = RunWithFakes({"/INSTALL"});
        EXPECT_EQ(run.output, Opening("/INSTALL") + c.lines) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        ExpectNothingInstalled(c.what);
    }
}

// A failure at any step leaves nothing installed: the profile that was made
// for it is taken back, and the earlier default stays the default.
TEST_F(Install, AFailureLeavesNothingInstalled)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string lines;  // after the monitor's line
        std::string errors;
    };
    const Case cases[] = {
        {"the folders refused", [] { ColorManagement().foldersAnswer = ColorOutcome::Refused; }, kNotInstalled,
         ErrorLine("the service said no")},
        {"the profile refused", [] { ColorManagement().installAnswer = ColorOutcome::Refused; },
         kWroteFile + kNotInstalled, ErrorLine(kNoEdid) + ErrorLine("the service said no")},
        {"the association refused", [] { ColorManagement().associateAnswer = ColorOutcome::Refused; },
         kWroteFile + kNotInstalled, ErrorLine(kNoEdid) + ErrorLine("the service said no")},
        {"a stop during the association", [] { ColorManagement().associateAnswer = ColorOutcome::Stopped; },
         kWroteFile + kNotInstalled, ErrorLine(kNoEdid) + ErrorLine("stopped before the profile was installed")},
        {"a stop before the profile is written", [] { Wait().stopPending = true; }, kNotInstalled,
         ErrorLine(kNoEdid) + ErrorLine("stopped before the profile was installed")},
        {"a full disk", [] { Files().writeFails = true; }, kWriteError,
         ErrorLine(kNoEdid) + FileCause(Made(), kFull)},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
        c.arrange();
        const RunResult run = RunWithFakes({"/INSTALL"});
        EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + c.lines) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        ExpectNothingInstalled(c.what);
    }
}

// A folder that takes no new file: said as a save says it, nothing installed.
TEST_F(Install, AnUnwritableFolderInstallsNothing)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    Files().createNewFails = true;
    const RunResult run = RunWithFakes({"/INSTALL"});
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + NotCreated(13));
    EXPECT_EQ(run.errors,
              ErrorLine(kNoEdid) + FileCause(Made(), NoNewFileIn("the folder '" + IccFolder().string() + "'", "profile")));
    EXPECT_EQ(run.status, 1);
    ExpectNothingInstalled("unwritable");
}

// A file that cannot be loaded is refused before anything is asked of the display.
TEST_F(Install, ABadFileTouchesNothing)
{
    WriteBytes("plain.icc", SourceProfile('p'));
    const RunResult run = RunWithFakes({"/INSTALL", "plain.icc"});
    EXPECT_EQ(run.output,
              Opening("/INSTALL", "plain.icc") +
                  CalibrationRefused("ICC profile without a vcgt tag: it holds no calibration curves"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Display().startCalls, 0);
    ExpectNothingInstalled("no vcgt");
}

// Where the profiles' folder is the system's, the profile is written to the
// staging folder and copied in: the copy is installed, the staged file
// removed, and a name taken in the profiles' folder is not used.
TEST_F(Install, AStagedProfileIsCopiedIn)
{
    std::filesystem::create_directory("staging");
    ColorManagement().staging = (folder.path() / "staging").string();
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    WriteBytes(IccFolder() / kMadeName, "someone's own");
    const RunResult run = RunWithFakes({"/INSTALL"});
    const std::string made = Made("Kelvara-DUMMY0-2026-12-18-2.icc");
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(made) + kSetOk + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ColorManagement().installed,
              std::vector<NarrowText>{(folder.path() / "staging" / "Kelvara-DUMMY0-2026-12-18-2.icc").string()});
    EXPECT_EQ(NamesIn(folder.path() / "staging"), Names{});
    EXPECT_EQ(ReadBytes(IccFolder() / kMadeName), "someone's own");
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], (std::vector<NarrowText>{made, kEarlier}));

    // A refused copy leaves neither the staged file nor a copy.
    SetUp();
    std::filesystem::remove_all("staging");
    std::filesystem::create_directory("staging");
    ColorManagement().staging = (folder.path() / "staging").string();
    ColorManagement().installAnswer = ColorOutcome::Refused;
    ASSERT_EQ(RunWithFakes({"/INSTALL"}).status, 1);
    EXPECT_EQ(NamesIn(folder.path() / "staging"), Names{});
    ExpectNothingInstalled("a refused copy");
}

// Bytes the system keeps already, as another file: that file is made the
// default, and the copy Kelvara wrote is not left behind.
TEST_F(Install, BytesTheSystemKnowsAreNotKeptTwice)
{
    WriteBytes("display.icc", SourceProfile('p'));
    Profiles().vcgtTag = kTag;
    ColorManagement().knownAs = "/home/user/.local/share/icc/display.icc";
    const RunResult run = RunWithFakes({"/INSTALL", "display.icc"});
    EXPECT_EQ(run.output, Opening("/INSTALL", "display.icc") + VcgtTableLine(2) + MonitorLine("DUMMY0") + kWroteFile +
                              InstalledLine("/home/user/.local/share/icc/display.icc") + kSetOk + kEnd);
    EXPECT_EQ(run.errors, ErrorLine("the system has this very profile already, as "
                                    "/home/user/.local/share/icc/display.icc: that one is made the default; "
                                    "/UNINSTALL leaves it be"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(NamesIn(IccFolder()), Names{});
    EXPECT_EQ(ColorManagement().associations["DUMMY0"].front(), "/home/user/.local/share/icc/display.icc");
}

// Where a set lasts only while Kelvara runs, the desktop's loader applies
// the profile: nothing is set. A refused set leaves the association, which holds.
TEST_F(Install, TheCurvesAreLoadedWhereKelvaraLoadsThem)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    Display().can = DisplayCapabilities{.readsBack = true, .setOutlivesProcess = false, .loadsDefaultProfile = true};
    RunResult run = RunWithFakes({"/INSTALL"});
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(Made()) + kEnd);
    EXPECT_EQ(run.errors, ErrorLine(kNoEdid) + ErrorLine("the desktop applies its monitors' default profiles itself: "
                                                         "a ramp that Kelvara set would last only while Kelvara runs"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 0);

    SetUp();
    Display().setRampFails = true;
    run = RunWithFakes({"/INSTALL"});
    EXPECT_EQ(run.output,
              Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(Made()) + kSetRefused + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ColorManagement().associations["DUMMY0"].front(), Made());
}

// What colord and the system say, and the names they give, are others'
// bytes: shown escaped, never raw.
TEST_F(Install, OthersBytesAreShownEscaped)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    ColorManagement().associateAnswer = ColorOutcome::Refused;
    ColorManagement().reason = "colord said \x1B[2J no";
    RunResult run = RunWithFakes({"/INSTALL"});
    EXPECT_EQ(run.errors, ErrorLine(kNoEdid) + ErrorLine("colord said \\x1B[2J no"));
    EXPECT_EQ(run.status, 1);

    SetUp();
    WriteBytes("display.icc", SourceProfile('p'));
    Profiles().vcgtTag = kTag;
    ColorManagement().knownAs = "/home/user/icc/\x1B]0;title\x07.icc";
    run = RunWithFakes({"/INSTALL", "display.icc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find(InstalledLine("/home/user/icc/\\x1B]0;title\\x07.icc")), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos);
    EXPECT_EQ(run.errors.find('\x1B'), std::string::npos);
}

class Uninstall : public Install {
protected:
    // DUMMY0's default is a profile of Kelvara's, stored on the display too,
    // with the earlier one behind it.
    void InstallOne()
    {
        WriteBytes(Made(), SourceProfile('k'));
        ColorManagement().associations["DUMMY0"] = {Made(), kEarlier};
        Display().storedProfile = FileBytes(Made());
    }
    std::string Head() const { return kBanner + WordLine("/UNINSTALL") + MonitorLine("DUMMY0"); }
};

// The earlier default is the default again, its curves loaded; the profile
// of Kelvara's goes from the folder and from the display.
TEST_F(Uninstall, TheEarlierDefaultComesBack)
{
    InstallOne();
    Profiles().vcgtTag = kTag;
    const GammaRamp earlierRamp = RampThatSetLoads(kEarlier);
    const RunResult run = RunWithFakes({"/uninstall"});
    EXPECT_EQ(run.output,
              Head() + UninstalledLine(Made()) + DefaultProfileLine(kEarlier) + VcgtTableLine(2) + kSetOk + kEnd);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier});
    EXPECT_EQ(NamesIn(IccFolder()), Names{});
    EXPECT_EQ(ColorManagement().uninstalled, std::vector<NarrowText>{Made()});
    EXPECT_EQ(Display().monitors[1].ramp.green, earlierRamp.green);
    EXPECT_FALSE(Display().storedProfile.has_value());
    EXPECT_TRUE(std::filesystem::exists(kEarlier));
}

// A default without curves, or none at all, gives the linear ramp.
TEST_F(Uninstall, WithoutCurvesTheRampIsLinear)
{
    const GammaRamp linear = LinearRamp(257);
    InstallOne();
    RunResult run = RunWithFakes({"/UNINSTALL"});
    EXPECT_EQ(run.output, Head() + UninstalledLine(Made()) + DefaultProfileLine(kEarlier) + kSetOk + kEnd);
    EXPECT_EQ(run.errors, ErrorLine(kEarlier + ": ICC profile without a vcgt tag: it holds no calibration curves: the "
                                               "linear ramp is loaded"));
    EXPECT_EQ(Display().monitors[1].ramp.blue, linear.blue);

    SetUp();
    InstallOne();
    ColorManagement().associations["DUMMY0"] = {Made()};
    run = RunWithFakes({"/UNINSTALL"});
    EXPECT_EQ(run.output, Head() + UninstalledLine(Made()) + kNoDefaultProfile + kSetOk + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().monitors[1].ramp.red, linear.red);
}

// A profile file that another monitor still uses stays; its association with this monitor ends.
TEST_F(Uninstall, AFileAnotherMonitorUsesStays)
{
    InstallOne();
    ColorManagement().associations["DUMMY1"] = {Made()};
    const RunResult run = RunWithFakes({"/UNINSTALL"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(NamesIn(IccFolder()), Names{kMadeName});
    EXPECT_EQ(ColorManagement().uninstalled, std::vector<NarrowText>{});
    EXPECT_EQ(ColorManagement().associations["DUMMY1"], std::vector<NarrowText>{Made()});
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier});
}

// Nothing of Kelvara's for the monitor: a line, status 1, nothing touched.
// Another program's profile that is the default, and another program's
// profile stored on the display, are never Kelvara's to end.
TEST_F(Uninstall, NothingOfKelvarasIsTouched)
{
    const RunResult run = RunWithFakes({"/UNINSTALL", "/MONITOR:DUMMY0"});
    EXPECT_EQ(run.output, Head() + kNothingOfKelvaras);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier});
    EXPECT_EQ(Display().setRampCalls, 0);

    SetUp();
    InstallOne();
    Display().storedProfile = Bytes{'o', 't', 'h', 'e', 'r'};
    ASSERT_EQ(RunWithFakes({"/UNINSTALL"}).status, 0);
    EXPECT_EQ(Display().storedProfile, (Bytes{'o', 't', 'h', 'e', 'r'}));
}

// A refused or stopped end leaves the association, the file and the screen.
TEST_F(Uninstall, AFailureLeavesTheInstall)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string lines;
        std::string errors;
    };
    const Case cases[] = {
        {"the list refused", [] { ColorManagement().enumAnswer = ColorOutcome::Refused; }, kNotUninstalled,
         ErrorLine("the service said no")},
        {"the end refused", [] { ColorManagement().disassociateAnswer = ColorOutcome::Refused; }, kNotUninstalled,
         ErrorLine("the service said no")},
        {"a stop", [] { ColorManagement().disassociateAnswer = ColorOutcome::Stopped; }, kNotUninstalled,
         ErrorLine("stopped before the profile was uninstalled")},
        {"no loader", [] { ColorManagement().enumAnswer = ColorOutcome::NoLoader; }, kNotUninstalled,
         ErrorLine("the service said no")},
    };
    for (const Case& c : cases) {
        SetUp();
        InstallOne();
        c.arrange();
        const RunResult run = RunWithFakes({"/UNINSTALL"});
        EXPECT_EQ(run.output, Head() + c.lines) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(ColorManagement().associations["DUMMY0"], (std::vector<NarrowText>{Made(), kEarlier})) << c.what;
        EXPECT_EQ(NamesIn(IccFolder()), Names{kMadeName}) << c.what;
        EXPECT_EQ(Display().setRampCalls, 0) << c.what;
        EXPECT_TRUE(Display().storedProfile.has_value()) << c.what;
    }
}

// /UNINSTALL takes no file: a name after it changes nothing.
TEST_F(Uninstall, TakesNoFile)
{
    InstallOne();
    const RunResult run = RunWithFakes({"/UNINSTALL", "day.dat"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, Head().size()), Head());
}

TEST(KelvaraProfile, IsKnownByItsName)
{
    EXPECT_TRUE(IsKelvaraProfile("/home/u/.local/share/icc/Kelvara-DP-1-2026-12-18.icc"));
    EXPECT_TRUE(IsKelvaraProfile("C:\\windows\\system32\\spool\\drivers\\color\\kelvara-display1-2026-12-18-2.ICC"));
    EXPECT_FALSE(IsKelvaraProfile("/home/u/.local/share/icc/MyMonitor.icc"));
    EXPECT_FALSE(IsKelvaraProfile("/home/u/Kelvara-profiles/day.icc"));
    EXPECT_FALSE(IsKelvaraProfile("/home/u/.local/share/icc/Kelvara-.icc"));
    EXPECT_FALSE(IsKelvaraProfile("/home/u/.local/share/icc/Kelvara-DP-1.icm"));
}

}  // namespace
}  // namespace kelvara::fake
