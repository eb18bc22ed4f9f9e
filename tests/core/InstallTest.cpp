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

#include "core/CalibrationFixtures.h"
#include "driver/Install.h"
#include "fakes/FakeColorManagement.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeProfileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/ExpectedLines.h"
#include "support/Mhc2Bytes.h"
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

// Where the system keeps a list of profiles a monitor, an earlier install of
// Kelvara's stays behind the new one, its file kept.
TEST_F(Install, AnEarlierInstallStaysBehindTheNewOne)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    const std::string earlierInstall = Made();
    WriteBytes(earlierInstall, SourceProfile('k'));
    ColorManagement().associations["DUMMY0"] = {earlierInstall, kEarlier};
    const RunResult run = RunWithFakes({"/INSTALL"});
    const std::string made = Made("Kelvara-DUMMY0-2026-12-18-2.icc");
    EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(made) + kSetOk + kEnd);
    EXPECT_EQ(run.errors, ErrorLine(kNoEdid));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ColorManagement().associations["DUMMY0"], (std::vector<NarrowText>{made, earlierInstall, kEarlier}));
    EXPECT_EQ(ReadBytes(earlierInstall), SourceProfile('k'));
    EXPECT_EQ(ColorManagement().uninstalled, std::vector<NarrowText>{});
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

// ---- A display in Advanced Color: the MHC2 form, the list of the mode

const std::string kNoRampInAdvancedColor =
    ErrorLine("in Advanced Color Windows applies the calibration of the default profile's MHC2 tag itself: no Gamma "
              "Ramp is set, which would come on top of it");

std::string LuminanceLine(const std::string& source, const std::string& figures)
{
    return ErrorLine("the MHC2 tag has the luminance of " + source + ": " + figures);
}
const std::string kReferenceFigures = "peak 80 cd/m2, minimum 0 cd/m2, full frame 80 cd/m2";

void SetMode(AdvancedColor mode) { Display().refusalFacts = RefusalFacts{.advancedColor = mode}; }

// DUMMY0's association list of the mode.
std::vector<NarrowText> ModeList(AdvancedColor mode) { return ColorManagement().modeAssociations[{"DUMMY0", mode}]; }

// The luminance of a profile: the MHC2 tag's minimum and peak and the lumi
// tag's Y, s15Fixed16 as stored.
struct StoredLuminance {
    std::int32_t minimum, peak;
    std::uint32_t fullFrame;
    bool operator==(const StoredLuminance&) const = default;
};
StoredLuminance LuminanceOf(const Bytes& profile)
{
    const Mhc2 mhc2 = Mhc2Of(profile);
    return {mhc2.minimumLuminance, mhc2.peakLuminance, Be32(TagData(profile, "lumi"), 12)};
}
std::ostream& operator<<(std::ostream& out, const StoredLuminance& l)
{
    return out << "minimum " << l.minimum << " peak " << l.peak << " full frame " << l.fullFrame;
}

// In SDR the older list gets the profile of the vcgt alone, whose curves
// are loaded; in Advanced Color the mode's own list gets the profile with
// the MHC2 tag, whose curves Windows applies itself: no ramp is set. A
// display that tells nothing of its mode is taken for SDR.
TEST_F(Install, EachModeGetsItsProfileAndList)
{
    struct Case {
        const char* what;
        std::optional<AdvancedColor> mode;  // none: GetRefusalFacts establishes nothing
        std::vector<std::string> modeCalls;
        std::vector<NarrowText> olderList;  // DUMMY0's, afterwards, by the made file's name
        std::string lines;                  // after "Installed profile"
        std::string errors;
        bool mhc2;
    };
    const GammaRamp distinct = DistinctRamp();
    const std::string made = "Kelvara-DUMMY0-2026-12-18.icc";
    const Case cases[] = {
        {"sdr", AdvancedColor::off, {}, {"made", "earlier"}, kSetOk + kEnd, ErrorLine(kNoEdid), false},
        {"no facts", std::nullopt, {}, {"made", "earlier"}, kSetOk + kEnd, ErrorLine(kNoEdid), false},
        {"wcg", AdvancedColor::wcg, {"add DUMMY0 " + made + " wcg"}, {"earlier"}, kEnd,
         ErrorLine(kNoEdid) +
             LuminanceLine("the display's SDR white level", "peak 240 cd/m2, minimum 0 cd/m2, full frame 240 cd/m2") +
             kNoRampInAdvancedColor,
         true},
        {"hdr", AdvancedColor::hdr, {"add DUMMY0 " + made + " hdr"}, {"earlier"}, kEnd,
         ErrorLine(kNoEdid) + LuminanceLine("sRGB's reference display, as the monitor gives no EDID", kReferenceFigures) +
             kNoRampInAdvancedColor,
         true},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.mode) {
            SetMode(*c.mode);
        }
        Display().monitors[1].sdrWhite = 240;
        WriteBytes(kDefaultFile, DumpBytes(distinct));
        const RunResult run = RunWithFakes({"/INSTALL"});
        EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + InstalledLine(Made()) + c.lines)
            << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(ColorManagement().modeCalls, c.modeCalls) << c.what;
        std::vector<NarrowText> olderList;
        for (const NarrowText& file : ColorManagement().associations["DUMMY0"]) {
            olderList.push_back(file == Made() ? "made" : file == kEarlier ? "earlier" : file);
        }
        EXPECT_EQ(olderList, c.olderList) << c.what;
        EXPECT_EQ(Display().setRampCalls, c.mhc2 ? 0 : 1) << c.what;
        const Bytes profile = FileBytes(Made());
        EXPECT_EQ(VcgtCurves(profile)[2], Curve(distinct.blue.begin(), distinct.blue.end())) << c.what;
        EXPECT_EQ(!TagData(profile, "MHC2").empty(), c.mhc2) << c.what;
        if (c.mhc2) {
            const Mhc2 mhc2 = Mhc2Of(profile);
            EXPECT_EQ(mhc2.entries, 256u) << c.what;
            // Each level over 65535 in s15Fixed16: blue's first, 65535, is 1 (65536), its last 64770 is
            // 64771; green's second, 4, is 4.
            EXPECT_EQ(mhc2.luts[2][0], 65536) << c.what;
            EXPECT_EQ(mhc2.luts[2][255], 64771) << c.what;
            EXPECT_EQ(mhc2.luts[1][1], 4) << c.what;
            EXPECT_EQ(mhc2.luts[0][255], 765) << c.what;
            EXPECT_EQ(DescriptionOf(profile), "Kelvara calibration of DUMMY0, 2026-12-18, Advanced Color") << c.what;
        }
    }
}

// The MHC2 tag's luminance: in SDR with colour management the white level
// Windows gives the monitor installed for (SDRWhiteLevel, here already in
// cd/m²), in HDR the EDID's HDR static metadata, and sRGB's reference
// display where the figure the mode takes is not there or not a luminance.
TEST_F(Install, TheMhc2LuminanceIsTheDisplaysOwn)
{
    constexpr std::int32_t k80 = 80 * 65536;
    struct Case {
        const char* what;
        AdvancedColor mode;
        std::optional<double> whiteOfDummy0, whiteOfDummy1;
        std::optional<Bytes> edidOfDummy1;
        std::string source;
        std::string figures;
        StoredLuminance luminance;
    };
    const Case cases[] = {
        {"wcg at 240", AdvancedColor::wcg, 480, 240, WideEdidWithHdrMetadata(), "the display's SDR white level",
         "peak 240 cd/m2, minimum 0 cd/m2, full frame 240 cd/m2", {0, 240 * 65536, 240u * 65536}},
        {"wcg at 100.5", AdvancedColor::wcg, std::nullopt, 100.5, std::nullopt, "the display's SDR white level",
         "peak 100.5 cd/m2, minimum 0 cd/m2, full frame 100.5 cd/m2", {0, 6586368, 6586368u}},
        {"wcg without a white level", AdvancedColor::wcg, 480, std::nullopt, WideEdidWithHdrMetadata(),
         "sRGB's reference display, as the display gives no SDR white level", kReferenceFigures, {0, k80, 80u * 65536}},
        {"wcg at 0", AdvancedColor::wcg, std::nullopt, 0, std::nullopt,
         "sRGB's reference display, as the display gives no SDR white level", kReferenceFigures, {0, k80, 80u * 65536}},
        {"wcg beyond 10000", AdvancedColor::wcg, std::nullopt, 10001, std::nullopt,
         "sRGB's reference display, as the display gives no SDR white level", kReferenceFigures, {0, k80, 80u * 65536}},
        {"hdr with metadata", AdvancedColor::hdr, 480, 240, WideEdidWithHdrMetadata(), "its EDID's HDR static metadata",
         "peak 400 cd/m2, minimum 0.16 cd/m2, full frame 200 cd/m2", {10486, 400 * 65536, 200u * 65536}},
        {"hdr without metadata", AdvancedColor::hdr, 480, 240, EdidFixture("wide.edid"),
         "sRGB's reference display, as its EDID gives no luminance", kReferenceFigures, {0, k80, 80u * 65536}},
    };
    for (const Case& c : cases) {
        SetUp();
        SetMode(c.mode);
        Display().monitors[1].sdrWhite = c.whiteOfDummy0;
        Display().monitors[0].sdrWhite = c.whiteOfDummy1;
        Display().monitors[0].edid = c.edidOfDummy1;
        WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
        const RunResult run = RunWithFakes({"/INSTALL", "/MONITOR:DUMMY1"});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.errors;
        EXPECT_NE(run.errors.find(LuminanceLine(c.source, c.figures)), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_EQ(LuminanceOf(FileBytes(Made("Kelvara-DUMMY1-2026-12-18.icc"))), c.luminance) << c.what;
    }
}

// An ICC profile given is made into the MHC2 form from its vcgt, as /EXPORT
// /MHC2 makes it: in Advanced Color a profile without the tag would not
// bring its curves to the screen.
TEST_F(Install, AProfileGivenTakesTheMhc2Form)
{
    SetMode(AdvancedColor::hdr);
    WriteBytes("display.icc", SourceProfile('p'));
    Profiles().vcgtTag = kTag;
    const RunResult run = RunWithFakes({"/INSTALL", "display.icc"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const Mhc2 mhc2 = Mhc2Of(FileBytes(Made()));
    EXPECT_EQ(mhc2.luts[0], (std::vector<std::int32_t>{0, 65536}));
    EXPECT_EQ(mhc2.luts[1], (std::vector<std::int32_t>{65536, 0}));
    EXPECT_EQ(mhc2.luts[2], (std::vector<std::int32_t>{0, 25500}));
    EXPECT_EQ(ColorManagement().modeCalls, std::vector<std::string>{"add DUMMY0 Kelvara-DUMMY0-2026-12-18.icc hdr"});
}

// Where the mode's association cannot be made (older Windows and Wine lack
// the call), the system's reason is told, and nothing is left: no
// association, no profile file, no ramp.
TEST_F(Install, AnAdvancedColorAssociationThatFailsLeavesNothing)
{
    const std::string missing = "mscms has no ColorProfileAddDisplayAssociation, by which a display in Advanced "
                                "Color is given its profile: Windows before Windows 10 build 20348 and Wine lack it";
    for (const ColorOutcome answer : {ColorOutcome::Refused, ColorOutcome::Stopped}) {
        SetUp();
        SetMode(AdvancedColor::wcg);
        ColorManagement().modeAssociateAnswer = answer;
        ColorManagement().reason = missing;
        WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
        const RunResult run = RunWithFakes({"/INSTALL"});
        EXPECT_EQ(run.output, Opening("/INSTALL") + MonitorLine("DUMMY0") + kWroteFile + kNotInstalled);
        EXPECT_EQ(run.errors, ErrorLine(kNoEdid) +
                                  LuminanceLine("sRGB's reference display, as the display gives no SDR white level",
                                                kReferenceFigures) +
                                  ErrorLine(answer == ColorOutcome::Refused ? missing
                                                                            : "stopped before the profile was installed"));
        EXPECT_EQ(run.status, 1);
        ExpectNothingInstalled(answer == ColorOutcome::Refused ? "refused" : "stopped");
        EXPECT_EQ(ModeList(AdvancedColor::wcg), std::vector<NarrowText>{});
        EXPECT_EQ(ColorManagement().uninstalled, std::vector<NarrowText>{Made()});
    }
}

// In Advanced Color /UNINSTALL ends the association in the mode's list,
// takes the file back that no monitor uses, and sets no ramp; a removal
// that fails leaves the install as it was.
TEST_F(Uninstall, InAdvancedColorTheModesListIsEnded)
{
    const std::string earlierHdr = (folder.path() / "earlier-hdr.icc").string();
    for (const AdvancedColor mode : {AdvancedColor::wcg, AdvancedColor::hdr}) {
        SetUp();
        SetMode(mode);
        WriteBytes(Made(), SourceProfile('k'));
        ColorManagement().modeAssociations[{"DUMMY0", mode}] = {Made(), earlierHdr};
        const RunResult run = RunWithFakes({"/UNINSTALL"});
        const char* modeName = mode == AdvancedColor::hdr ? "hdr" : "wcg";
        EXPECT_EQ(run.output, Head() + UninstalledLine(Made()) + kEnd) << modeName;
        EXPECT_EQ(run.errors, kNoRampInAdvancedColor) << modeName;
        EXPECT_EQ(run.status, 0) << modeName;
        EXPECT_EQ(ColorManagement().modeCalls, std::vector<std::string>{"remove DUMMY0 " + kMadeName + " " + modeName});
        EXPECT_EQ(ModeList(mode), std::vector<NarrowText>{earlierHdr});
        EXPECT_EQ(ColorManagement().associations["DUMMY0"], std::vector<NarrowText>{kEarlier}) << modeName;
        EXPECT_EQ(NamesIn(IccFolder()), Names{}) << modeName;
        EXPECT_EQ(Display().setRampCalls, 0) << modeName;
    }

    SetUp();
    SetMode(AdvancedColor::hdr);
    WriteBytes(Made(), SourceProfile('k'));
    ColorManagement().modeAssociations[{"DUMMY0", AdvancedColor::hdr}] = {Made()};
    ColorManagement().modeRemoveAnswer = ColorOutcome::Refused;
    ColorManagement().reason = "mscms has no ColorProfileRemoveDisplayAssociation";
    const RunResult run = RunWithFakes({"/UNINSTALL"});
    EXPECT_EQ(run.output, Head() + kNotUninstalled);
    EXPECT_EQ(run.errors, ErrorLine("mscms has no ColorProfileRemoveDisplayAssociation"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ModeList(AdvancedColor::hdr), std::vector<NarrowText>{Made()});
    EXPECT_EQ(NamesIn(IccFolder()), Names{kMadeName});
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
