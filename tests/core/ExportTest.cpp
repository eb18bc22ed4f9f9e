// /EXPORT on the fakes and real files: the profile made of each kind of file,
// the monitor's EDID taken only when /MONITOR: names it, no screen touched,
// the profile's file saved as safely as a dump, and every refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CalibrationFixtures.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeProfileCalls.h"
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

Bytes FileBytes(const std::string& name)
{
    const std::string text = ReadBytes(name);
    return Bytes(text.begin(), text.end());
}

// The names in the current folder, sorted.
std::vector<std::string> FolderNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The fakes' clock reads 2026-12-18, local time.
const std::string kDescription = "Kelvara calibration, 2026-12-18";

// A .cal file of three rows: red 0, 0.5, 1; green 1, 0.5, 0; blue 0, 0.1, 0.2.
const std::string kCal =
    "CAL\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\nBEGIN_DATA\n0 0 1 0\n0.5 0.5 0.5 0.1\n1 1 0 0.2\nEND_DATA\n";

// What the fake library takes for a profile ('acsp' at 36), and its vcgt
// tag: red 0 to 65535, green 65535 to 0, blue 0 to 25500.
std::string SourceProfile()
{
    std::string bytes(2000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    return bytes.replace(36, 4, "acsp");
}
const Bytes kTag = {'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 0x00, 0x02, 0x00, 0x02,
                    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x63, 0x9C};

std::array<std::int32_t, 3> Xyz(const Bytes& profile, const std::string& tag)
{
    const Bytes data = TagData(profile, tag);
    return {static_cast<std::int32_t>(Be32(data, 8)), static_cast<std::int32_t>(Be32(data, 12)),
            static_cast<std::int32_t>(Be32(data, 16))};
}
const std::array<std::int32_t, 3> kSrgbRed = {0x6FA2, 0x38F5, 0x0390};

class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().monitors = {
            {MonitorInfo{"DUMMY1", 1024, 0, 1024, 768, 256, false}, LinearRamp(2)},
            {MonitorInfo{"DUMMY0", 0, 0, 1024, 768, 256, true}, LinearRamp(3)},
        };
    }
    // Neither the screen nor its ramp nor its colour management was touched.
    void ExpectNoScreenTouched()
    {
        EXPECT_EQ(Display().getDcCalls, 0);
        EXPECT_EQ(Display().setRampCalls, 0);
        EXPECT_EQ(Display().getRampCalls, 0);
        EXPECT_EQ(Display().icmOnCalls, 0);
        EXPECT_EQ(Display().storedProfileCalls, 0);
    }
    const TempFolder folder;
};

// A dump's 256 entries go into the vcgt as they are; no display is asked for.
TEST_F(Export, ADumpBecomesAProfileWithoutADisplay)
{
    WriteBytes("ramp.dat", DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/export", "ramp.dat", "/to:out.icc"});
    EXPECT_EQ(run.output, Opening("/EXPORT", "ramp.dat") + ProfileFileLine("out.icc") + kWroteFile + kEnd);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
    const Bytes profile = FileBytes("out.icc");
    const std::vector<Curve> curves = VcgtCurves(profile);
    const GammaRamp ramp = DistinctRamp();
    EXPECT_EQ(curves[0], Curve(ramp.red.begin(), ramp.red.end()));
    EXPECT_EQ(curves[1], Curve(ramp.green.begin(), ramp.green.end()));
    EXPECT_EQ(curves[2], Curve(ramp.blue.begin(), ramp.blue.end()));
    EXPECT_EQ(DescriptionOf(profile), kDescription);
    EXPECT_EQ(Xyz(profile, "rXYZ"), kSrgbRed);
    EXPECT_EQ(Display().startCalls, 0);
    EXPECT_EQ(Display().enumCalls, 0);
    ExpectNoScreenTouched();
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"out.icc", "ramp.dat"}));
}

// The header keeps the time in UTC: the day of the run, give or take one.
TEST_F(Export, TheHeaderHasTheDayOfTheRun)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    ASSERT_EQ(RunWithFakes({"/EXPORT", "/TO:out.icc"}).status, 0);
    const Bytes profile = FileBytes("out.icc");
    const std::chrono::year_month_day written(std::chrono::year(static_cast<int>(Be16(profile, 24))),
                                              std::chrono::month(Be16(profile, 26)),
                                              std::chrono::day(Be16(profile, 28)));
    ASSERT_TRUE(written.ok());
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    EXPECT_LE(std::chrono::abs(std::chrono::sys_days(written) - today), std::chrono::days(1));
}

TEST_F(Export, ACalFileKeepsItsRows)
{
    WriteBytes("curves.cal", kCal);
    const RunResult run = RunWithFakes({"/EXPORT", "/TO:out.icc", "curves.cal"});
    EXPECT_EQ(run.output,
              Opening("/EXPORT", "curves.cal") + ProfileFileLine("out.icc") + CalFileLine(3) + kWroteFile + kEnd);
    EXPECT_EQ(run.status, 0);
    // 0.5 of 65535 rounds up, 0.1 is 6553.5 and rounds up too.
    const std::vector<Curve> curves = VcgtCurves(FileBytes("out.icc"));
    EXPECT_EQ(curves[0], (Curve{0, 32768, 65535}));
    EXPECT_EQ(curves[1], (Curve{65535, 32768, 0}));
    EXPECT_EQ(curves[2], (Curve{0, 6554, 13107}));
}

// An ICC profile is the profile that an install would take: itself.
TEST_F(Export, AnIccProfileIsWrittenAsItIs)
{
    WriteBytes("display.icc", SourceProfile());
    Profiles().vcgtTag = kTag;
    for (const bool withMonitor : {false, true}) {
        std::vector<std::optional<NarrowText>> arguments = {"/EXPORT", "display.icc", "/TO:copy.icc"};
        if (withMonitor) {
            arguments.emplace_back("/MONITOR:2");
        }
        const RunResult run = RunWithFakes(arguments);
        EXPECT_EQ(run.output,
                  Opening("/EXPORT", "display.icc") + ProfileFileLine("copy.icc") + VcgtTableLine(2) + kWroteFile + kEnd);
        EXPECT_EQ(run.errors, withMonitor ? ErrorLine("an ICC profile is exported as it is: /MONITOR: changes nothing in it")
                                          : "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadBytes("copy.icc"), SourceProfile());
        EXPECT_EQ(Display().startCalls, 0);
    }
}

// The monitor's name and colours come from its EDID; its screen is not touched.
TEST_F(Export, TheMonitorNamedGivesItsEdidsColours)
{
    Display().monitors[0].edid = EdidFixture("wide.edid");
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/EXPORT", "/MONITOR:2", "/TO:wide.icc"});
    EXPECT_EQ(run.output, Opening("/EXPORT") + ProfileFileLine("wide.icc") + MonitorLine("DUMMY1") + kWroteFile + kEnd);
    EXPECT_EQ(run.errors, ErrorLine("DUMMY1: the profile has the colorants and white point of its EDID (KLV Wide 27), "
                                    "gamma 2.20"));
    EXPECT_EQ(run.status, 0);
    const Bytes profile = FileBytes("wide.icc");
    EXPECT_EQ(DescriptionOf(profile), "Kelvara calibration of KLV Wide 27, 2026-12-18");
    // As tests/core/DisplayProfileTest.cpp has them, within the last bit.
    const std::array<std::int32_t, 3> red = Xyz(profile, "rXYZ");
    EXPECT_NEAR(red[0], 0x83A9, 1);
    EXPECT_NEAR(red[2], -0x45, 1);
    EXPECT_EQ(TagData(profile, "gTRC"), (Bytes{'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33}));
    EXPECT_EQ(Display().startCalls, 1);
    ExpectNoScreenTouched();
}

struct NoColours {
    const char* what;
    std::optional<Bytes> edid;
    std::string name;  // in the description
    std::string why;
};

// A monitor without a usable EDID gets sRGB's colours, and a line that says why.
TEST_F(Export, AMonitorWithoutUsableEdidGetsSrgbs)
{
    Bytes badSum = EdidFixture("wide.edid");
    badSum[16] ^= 1;
    Bytes noGamut = EdidFixture("plain.edid");
    noGamut[33] = 0x20;  // white x 128 of 1024, left of the line from green to blue
    noGamut[127] = static_cast<unsigned char>(noGamut[127] + (0x50 - 0x20));
    const NoColours cases[] = {
        {"none", std::nullopt, "DUMMY0", "no EDID"},
        {"checksum", badSum, "DUMMY0",
         "an EDID that cannot be read: EDID base block whose checksum does not add up (its bytes sum to 1 modulo 256, "
         "not 0)"},
        {"no gamut", noGamut, "ABC 00FF",
         "an EDID with chromaticities that make no gamut: the white point 0.1250, 0.3291 lies outside the primaries' "
         "triangle"},
    };
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    for (const NoColours& c : cases) {
        Display().monitors[1].edid = c.edid;
        const RunResult run = RunWithFakes({"/EXPORT", "/MONITOR:1", "/TO:out.icc"});
        EXPECT_EQ(run.output, Opening("/EXPORT") + ProfileFileLine("out.icc") + MonitorLine("DUMMY0") + kWroteFile + kEnd)
            << c.what;
        EXPECT_EQ(run.errors,
                  ErrorLine("DUMMY0: " + c.why + "; the profile has sRGB's colorants, white point and tone curves"))
            << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
        const Bytes profile = FileBytes("out.icc");
        EXPECT_EQ(DescriptionOf(profile), "Kelvara calibration of " + c.name + ", 2026-12-18") << c.what;
        EXPECT_EQ(Xyz(profile, "rXYZ"), kSrgbRed) << c.what;
    }
}

TEST_F(Export, AnEdidWithoutGammaGivesSrgbsCurves)
{
    Display().monitors[1].edid = EdidFixture("plain.edid");
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/EXPORT", "/MONITOR:dummy0", "/TO:out.icc"});
    EXPECT_EQ(run.errors, ErrorLine("DUMMY0: the profile has the colorants and white point of its EDID (ABC 00FF), "
                                    "sRGB's tone curves, as it gives no gamma"));
    EXPECT_EQ(Be32(TagData(FileBytes("out.icc"), "rTRC"), 8), 1024u);
}

// Each refusal ends the run with its line and status 1, and writes nothing.
struct Refused {
    const char* what;
    std::vector<std::optional<NarrowText>> arguments;
    std::string lines;  // after the opening lines
    std::string errors;
};

TEST_F(Export, RefusalsWriteNothing)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    WriteBytes("plain.icc", SourceProfile());
    std::filesystem::create_directory("folder");
    const std::string longName(256, 'p');
    const Refused cases[] = {
        {"no /TO:", {"/EXPORT"}, kNoProfileFile, ""},
        {"/TO: a folder", {"/EXPORT", "/TO:folder"}, ProfileFileLine("folder") + kProfileNotRegular, ""},
        {"/TO: a device", {"/EXPORT", "/TO:/dev/null"}, ProfileFileLine("/dev/null") + kProfileNotRegular, ""},
        {"/TO: too long", {"/EXPORT", "/TO:" + longName}, "Profile file name is longer than 255 bytes!\r\n", ""},
        {"/TO: twice", {"/EXPORT", "/TO:a.icc", "/TO:b.icc"}, GivenTwice("/TO:"), ""},
        {"/TO: empty", {"/EXPORT", "/TO:"}, NeedsAValue("/TO:"), ""},
        {"no source", {"/EXPORT", "missing.dat", "/TO:out.icc"}, ProfileFileLine("out.icc") + NotOpened(2),
         FileCause("missing.dat", kNoSuchFile)},
        {"a profile without vcgt", {"/EXPORT", "plain.icc", "/TO:out.icc"},
         ProfileFileLine("out.icc") + CalibrationRefused("ICC profile without a vcgt tag: it holds no calibration curves"),
         ""},
        {"a monitor not there", {"/EXPORT", "/TO:out.icc", "/MONITOR:3"}, ProfileFileLine("out.icc") + NotThere("3"),
         ""},
    };
    for (const Refused& c : cases) {
        const RunResult run = RunWithFakes(c.arguments);
        const std::string file = c.what == std::string("no source")                 ? "missing.dat"
                                 : c.what == std::string("a profile without vcgt") ? "plain.icc"
                                                                                    : kDefaultFile;
        const bool optionRefused = c.lines.starts_with("Option /TO: is given") || c.lines.starts_with("Option /TO: needs");
        EXPECT_EQ(run.output, (optionRefused ? kBanner + WordLine("/EXPORT") : Opening("/EXPORT", file)) + c.lines)
            << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{kDefaultFile, "folder", "plain.icc"})) << c.what;
        ExpectNoScreenTouched();
    }
}

// A folder that takes no new file: the new profile is never created, the old one stays.
TEST_F(Export, AnUnwritableFolderLeavesTheOldProfile)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    WriteBytes("out.icc", "the old profile");
    Files().createNewFails = true;
    const RunResult run = RunWithFakes({"/EXPORT", "/TO:out.icc"});
    EXPECT_EQ(run.output, Opening("/EXPORT") + ProfileFileLine("out.icc") + NotCreated(13));
    const std::string realFolder = std::filesystem::current_path().string();
    EXPECT_EQ(run.errors, FileCause(realFolder + "/out.icc", NoNewFileIn("the folder '" + realFolder + "'", "profile")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes("out.icc"), "the old profile");
}

// Replaced through a new file moved over the old: a write that fails leaves the old one.
TEST_F(Export, TheProfileIsReplacedAsSafelyAsADump)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    WriteBytes("out.icc", "the old profile");
    Files().writeFails = true;
    RunResult run = RunWithFakes({"/EXPORT", "/TO:out.icc"});
    EXPECT_EQ(run.output, Opening("/EXPORT") + ProfileFileLine("out.icc") + kWriteError);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes("out.icc"), "the old profile");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{kDefaultFile, "out.icc"})) << "the new file is removed";

    Files().writeFails = false;
    run = RunWithFakes({"/EXPORT", "/TO:out.icc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Files().moves, 1);
    EXPECT_FALSE(Files().unflushedAtMove);
    EXPECT_EQ(TextAt(FileBytes("out.icc"), 36, 4), "acsp");
}

// ---- /MHC2: the Advanced Color form

// The line of the luminance that the MHC2 tag gives.
std::string LuminanceLine(const std::string& source, const std::string& figures = "peak 80 cd/m2, minimum 0 cd/m2, "
                                                                                    "full frame 80 cd/m2")
{
    return ErrorLine("the MHC2 tag has the luminance of " + source + ": " + figures);
}
const std::string kNoMonitorNamed = "sRGB's reference display, as no monitor is named";

// A curve's levels in s15Fixed16 over 65535: from 32768 up a unit more.
std::vector<std::int32_t> Normalised(const Curve& curve)
{
    std::vector<std::int32_t> values;
    for (const std::uint16_t level : curve) {
        values.push_back(level + (level >= 32768 ? 1 : 0));
    }
    return values;
}

// The dump's curves as the MHC2 tag's LUTs, its vcgt kept; no display asked.
TEST_F(Export, Mhc2FormOfADump)
{
    WriteBytes("ramp.dat", DumpBytes(DistinctRamp()));
    const RunResult run = RunWithFakes({"/EXPORT", "ramp.dat", "/mhc2", "/TO:out.icc"});
    EXPECT_EQ(run.output, Opening("/EXPORT", "ramp.dat") + ProfileFileLine("out.icc") + kWroteFile + kEnd);
    EXPECT_EQ(run.errors, LuminanceLine(kNoMonitorNamed));
    EXPECT_EQ(run.status, 0);
    const Bytes profile = FileBytes("out.icc");
    const Mhc2 mhc2 = Mhc2Of(profile);
    const GammaRamp ramp = DistinctRamp();
    EXPECT_EQ(mhc2.entries, 256u);
    EXPECT_EQ(mhc2.luts[0], Normalised(Curve(ramp.red.begin(), ramp.red.end())));
    EXPECT_EQ(mhc2.luts[1], Normalised(Curve(ramp.green.begin(), ramp.green.end())));
    EXPECT_EQ(mhc2.luts[2], Normalised(Curve(ramp.blue.begin(), ramp.blue.end())));
    EXPECT_EQ(mhc2.peakLuminance, 80 * 65536);
    EXPECT_EQ(mhc2.minimumLuminance, 0);
    EXPECT_EQ(VcgtCurves(profile)[1], Curve(ramp.green.begin(), ramp.green.end()));
    EXPECT_EQ(DescriptionOf(profile), kDescription + ", Advanced Color");
    EXPECT_EQ(Display().startCalls, 0);
    ExpectNoScreenTouched();
}

TEST_F(Export, Mhc2FormOfACalFile)
{
    WriteBytes("curves.cal", kCal);
    const RunResult run = RunWithFakes({"/EXPORT", "/MHC2", "/TO:out.icc", "curves.cal"});
    EXPECT_EQ(run.output,
              Opening("/EXPORT", "curves.cal") + ProfileFileLine("out.icc") + CalFileLine(3) + kWroteFile + kEnd);
    EXPECT_EQ(run.status, 0);
    const Mhc2 mhc2 = Mhc2Of(FileBytes("out.icc"));
    EXPECT_EQ(mhc2.luts[0], (std::vector<std::int32_t>{0, 32769, 65536}));
    EXPECT_EQ(mhc2.luts[1], (std::vector<std::int32_t>{65536, 32769, 0}));
    EXPECT_EQ(mhc2.luts[2], (std::vector<std::int32_t>{0, 6554, 13107}));
}

// An ICC profile is made into the form from its vcgt, with the colours and
// the luminance of the monitor named.
TEST_F(Export, Mhc2FormOfAnIccProfilesVcgt)
{
    WriteBytes("display.icc", SourceProfile());
    Profiles().vcgtTag = kTag;
    Display().monitors[0].edid = WideEdidWithHdrMetadata();
    const RunResult run = RunWithFakes({"/EXPORT", "display.icc", "/TO:acm.icc", "/MHC2", "/MONITOR:2"});
    EXPECT_EQ(run.output, Opening("/EXPORT", "display.icc") + ProfileFileLine("acm.icc") + VcgtTableLine(2) +
                              MonitorLine("DUMMY1") + kWroteFile + kEnd);
    EXPECT_EQ(run.errors, ErrorLine("DUMMY1: the profile has the colorants and white point of its EDID (KLV Wide "
                                    "27), gamma 2.20") +
                              LuminanceLine("its EDID's HDR static metadata",
                                            "peak 400 cd/m2, minimum 0.16 cd/m2, full frame 200 cd/m2"));
    EXPECT_EQ(run.status, 0);
    const Bytes profile = FileBytes("acm.icc");
    const Mhc2 mhc2 = Mhc2Of(profile);
    // The tag's curves: red 0 to 65535, green 65535 to 0, blue 0 to 25500.
    EXPECT_EQ(mhc2.luts[0], (std::vector<std::int32_t>{0, 65536}));
    EXPECT_EQ(mhc2.luts[1], (std::vector<std::int32_t>{65536, 0}));
    EXPECT_EQ(mhc2.luts[2], (std::vector<std::int32_t>{0, 25500}));
    EXPECT_EQ(mhc2.peakLuminance, 400 * 65536);
    EXPECT_EQ(mhc2.minimumLuminance, 10486) << "0.16 * 65536 = 10485.76";
    EXPECT_EQ(Be32(TagData(profile, "lumi"), 12), 200u * 65536);
    EXPECT_NEAR(Xyz(profile, "rXYZ")[0], 0x83A9, 1);
    EXPECT_EQ(DescriptionOf(profile), "Kelvara calibration of KLV Wide 27, 2026-12-18, Advanced Color");
    ExpectNoScreenTouched();
}

TEST_F(Export, Mhc2LuminanceOfAMonitorThatGivesNone)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    Display().monitors[0].edid = EdidFixture("wide.edid");
    RunResult run = RunWithFakes({"/EXPORT", "/MHC2", "/TO:out.icc", "/MONITOR:2"});
    EXPECT_EQ(run.errors, ErrorLine("DUMMY1: the profile has the colorants and white point of its EDID (KLV Wide "
                                    "27), gamma 2.20") +
                              LuminanceLine("sRGB's reference display, as its EDID gives no luminance"));
    run = RunWithFakes({"/EXPORT", "/MHC2", "/TO:out.icc", "/MONITOR:1"});
    EXPECT_EQ(run.errors,
              ErrorLine("DUMMY0: no EDID; the profile has sRGB's colorants, white point and tone curves") +
                  LuminanceLine("sRGB's reference display, as the monitor gives no EDID"));
    EXPECT_EQ(run.status, 0);
}

// Taken once, by /EXPORT alone; a word near it is a mistyped option.
TEST_F(Export, Mhc2IsTakenOnceByExportAlone)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));
    RunResult run = RunWithFakes({"/EXPORT", "/MHC2", "/TO:out.icc", "/Mhc2"});
    EXPECT_EQ(run.output, kBanner + WordLine("/EXPORT") + "Option /MHC2 is given twice!\r\n");
    EXPECT_EQ(run.status, 1);
    run = RunWithFakes({"/SET", "/MHC2"});
    EXPECT_EQ(run.output, kBanner + WordLine("/SET") + "Option /MHC2 is taken by /EXPORT only!\r\n");
    EXPECT_EQ(run.status, 1);
    run = RunWithFakes({"/EXPORT", "/MHC", "/TO:out.icc"});
    EXPECT_EQ(run.output, kBanner + WordLine("/EXPORT") + "Unknown option /MHC!\r\n");
    EXPECT_EQ(run.errors, ErrorLine("did you mean /MHC2? Nothing was touched; a file of that name in the top folder "
                                    "is given as /./MHC"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{kDefaultFile}));
}

// /TO: is /EXPORT's alone: to any other command it is no option, refused
// as a mistyped one when it names no file and taken as its file when it does.
TEST_F(Export, ToIsAnOptionOfExportAlone)
{
    RunResult run = RunWithFakes({"/SET", "/TO:x.icc"});
    EXPECT_EQ(run.output, kBanner + WordLine("/SET") + "Unknown option /TO:x.icc!\r\n");
    EXPECT_EQ(run.errors, ErrorLine("/? lists the options. Nothing was touched; a file of that name in the top "
                                    "folder is given as /./TO:x.icc"));
    EXPECT_EQ(run.status, 1);

    std::filesystem::create_directory("/TO:exported");
    WriteBytes("/TO:exported/ramp.dat", DumpBytes(DistinctRamp()));
    run = RunWithFakes({"/SET", "/TO:exported/ramp.dat"});
    std::filesystem::remove_all("/TO:exported");
    EXPECT_EQ(run.output, Head("/SET", "/TO:exported/ramp.dat") + kFakeSetLines + ExpectedListing(DistinctRamp()) + kEnd);
    EXPECT_EQ(run.status, 0);

    // A near miss after /EXPORT is told which option it is near.
    run = RunWithFakes({"/EXPORT", "/TOO:x.icc"});
    EXPECT_EQ(run.output, kBanner + WordLine("/EXPORT") + "Unknown option /TOO:x.icc!\r\n");
    EXPECT_TRUE(run.errors.starts_with("kelvara: did you mean /TO:? ")) << run.errors;
}

}  // namespace
}  // namespace kelvara::fake
