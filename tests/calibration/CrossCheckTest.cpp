// Calibration files loaded by argyll's dispwin and by kelvara into the CRTC of
// the dummy Xorg: the server must hold the same ramp after either; and the
// profiles kelvara /EXPORT makes of them, read by argyll's iccdump and loaded
// by dispwin, hold the same curves as kelvara /SET of their source. dispwin's
// "-d 1" is its first display, the output DUMMY0 and its CRTC: the primary
// output, which kelvara uses too. A formula-type vcgt tag, which argyll writes
// and loads wrongly, is written by the test and checked against its formula.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/OutputProperty.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/Mhc2Bytes.h"
#include "support/ProfileBytes.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

// kelvara maps a curve onto 256 entries by linear interpolation and rounds to
// the nearest level, dispwin evaluates the same curves in its own floating
// point and rounds too: a level that falls within their rounding errors of
// halfway between two (0.9 of 65535 is 58981.5) may round either way. Any
// other fault (an entry shifted, a plane swapped, a curve cut short) moves an
// entry of these curves by far more than 1.
constexpr int kTolerance = 1;

std::string Fixture(const std::string& name)
{
    return std::string(KELVARA_CALIBRATION_FIXTURES) + "/" + name;
}

// Loads the file with dispwin into the display of DISPLAY.
void LoadWithDispwin(const std::string& file)
{
    Process dispwin({"dispwin", "-d", "1", file}, OwnDisplay());
    const RunResult run = dispwin.Finish();
    if (run.status != 0) {
        throw std::runtime_error("dispwin -d 1 " + file + " ended with status " + std::to_string(run.status) + ": " +
                                 run.out + run.err);
    }
}

// Every entry distinct from what any fixture loads, so that a load which
// changed nothing shows.
GammaRamp Untouched()
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<std::uint16_t>(65535 - i * 256);
    }
    return ramp;
}

using support::RampsWithin;

bool SameRamp(const GammaRamp& a, const GammaRamp& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// kelvara /SET of the file: its whole output, with the line that says what
// was read and the listing of what the 256-entry CRTC now holds.
void ExpectLoaded(const std::string& file, const std::string& readLine)
{
    const RunResult run = RunKelvara({"/SET", file});
    EXPECT_EQ(run.out, X11Head("/SET", file) + readLine + kSetLines + ExpectedListing(ReadServerRamp()) + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

struct Source {
    const char* file;
    std::string readLine;
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.file; }

class CrossCheck : public ::testing::TestWithParam<Source> {};

TEST_P(CrossCheck, KelvaraLoadsWhatDispwinLoads)
{
    const std::string file = Fixture(GetParam().file);
    SetServerRamp(Untouched());
    LoadWithDispwin(file);
    const GammaRamp dispwin = ReadServerRamp();
    ASSERT_FALSE(SameRamp(dispwin, Untouched())) << "dispwin loaded nothing";

    SetServerRamp(Untouched());
    ExpectLoaded(file, GetParam().readLine);
    EXPECT_TRUE(RampsWithin(ReadServerRamp(), dispwin, kTolerance));
}

// Distinct curves per channel, 256 and 1024 entries, with and without offsets.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CrossCheck,
    ::testing::Values(Source{"table256.icc", support::VcgtTableLine(256)},
                      Source{"table256.cal", support::CalFileLine(256)},
                      Source{"table1024.icc", support::VcgtTableLine(1024)},
                      Source{"table1024.cal", support::CalFileLine(1024)},
                      Source{"power256.icc", support::VcgtTableLine(256)},
                      Source{"power256.cal", support::CalFileLine(256)},
                      Source{"power1024.icc", support::VcgtTableLine(1024)},
                      Source{"power1024.cal", support::CalFileLine(1024)}),
    [](const ::testing::TestParamInfo<Source>& info) {
        std::string name = info.param.file;
        name[name.find('.')] = '_';
        return name;
    });

// ---- a formula-type vcgt tag

void Put32(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>(value >> shift & 0xFF);
    }
}

// Gamma, minimum and maximum of red, green and blue as s15Fixed16 numbers:
// 2.2, 0, 1; 1.8, 0.1, 0.9; 0.7, 0.05, 0.95, as near as that comes.
constexpr std::array<std::uint32_t, 9> kFormula = {
    0x00023333, 0x00000000, 0x00010000, 0x0001CCCD, 0x0000199A, 0x0000E666, 0x0000B333, 0x00000CCD, 0x0000F333,
};

// The smallest display profile that carries the tag: a 128-byte header, a tag
// directory of one entry and the tag, all big-endian.
std::string FormulaProfile()
{
    std::string tag = "vcgt";
    Put32(tag, 0);  // reserved
    Put32(tag, 1);  // gamma type 1: a formula
    for (const std::uint32_t value : kFormula) {
        Put32(tag, value);
    }
    std::string profile;
    Put32(profile, 128 + 4 + 12 + static_cast<std::uint32_t>(tag.size()));  // the profile's size
    Put32(profile, 0);                                                       // preferred CMM
    Put32(profile, 0x02100000);                                              // version 2.1
    profile += "mntrRGB XYZ ";                                               // class, colour space, PCS
    profile += std::string(12, '\0');                                        // date
    profile += "acsp";
    profile += std::string(128 - profile.size(), '\0');
    Put32(profile, 1);  // one tag
    profile += "vcgt";
    Put32(profile, 128 + 4 + 12);
    Put32(profile, static_cast<std::uint32_t>(tag.size()));
    return profile + tag;
}

// Each plane is minimum + (maximum - minimum) * (i / 255)^gamma of 65535.
GammaRamp FormulaRamp()
{
    GammaRamp ramp;
    RampPlane* planes[] = {&ramp.red, &ramp.green, &ramp.blue};
    for (int plane = 0; plane < 3; ++plane) {
        const double gamma = kFormula[3 * plane] / 65536.0;
        const double minimum = kFormula[3 * plane + 1] / 65536.0;
        const double maximum = kFormula[3 * plane + 2] / 65536.0;
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const double level = minimum + (maximum - minimum) * std::pow(i / 255.0, gamma);
            (*planes[plane])[i] = static_cast<std::uint16_t>(std::lround(level * 65535));
        }
    }
    return ramp;
}

TEST(Formula, KelvaraLoadsTheCurvesOfTheFormula)
{
    const support::TempFolder folder;
    support::WriteBytes("formula.icc", FormulaProfile());

    SetServerRamp(Untouched());
    ExpectLoaded("formula.icc",
                 "Read vcgt formula: gamma 2.20 1.80 0.70, minimum 0.00 0.10 0.05, maximum 1.00 0.90 0.95 \r\n");
    EXPECT_TRUE(RampsWithin(ReadServerRamp(), FormulaRamp(), kTolerance));
}

// ---- the profiles of /EXPORT

// iccdump of the tags named: the profile must be one that argyll reads whole.
std::string Iccdump(const std::string& profile, const std::vector<std::string>& tags)
{
    std::vector<std::string> argv = {"iccdump", "-v3"};
    for (const std::string& tag : tags) {
        argv.insert(argv.end(), {"-t", tag});
    }
    argv.push_back(profile);
    Process iccdump(argv, std::nullopt);
    const RunResult run = iccdump.Finish();
    EXPECT_EQ(run.status, 0) << "iccdump " << profile << ": " << run.out << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
}

struct Exported {
    const char* file;
    std::string readLine;  // none for a dump
    int entries;           // of the profile's vcgt table
};

void PrintTo(const Exported& e, std::ostream* os) { *os << e.file; }

class ExportCrossCheck : public ::testing::TestWithParam<Exported> {};

// The fixtures as /SET takes them; the dump is what dispwin loaded from power256.cal.
TEST_P(ExportCrossCheck, DispwinLoadsFromTheProfileWhatKelvaraLoadsFromItsSource)
{
    const support::TempFolder folder;
    const std::string source = Fixture(GetParam().file);
    const RunResult run = RunKelvara({"/EXPORT", source, "/TO:export.icc"});
    EXPECT_EQ(run.out, Opening("/EXPORT", source) + ProfileFileLine("export.icc") + GetParam().readLine + kWroteFile +
                           kEnd);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.status, 0);

    const std::string dump = Iccdump("export.icc", {"vcgt"});
    EXPECT_NE(dump.find("VideoCardGammaTable:"), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("entries   = " + std::to_string(GetParam().entries) + "\n"), std::string::npos)
        << dump.substr(0, 400);

    SetServerRamp(Untouched());
    LoadWithDispwin("export.icc");
    const GammaRamp dispwin = ReadServerRamp();
    ASSERT_FALSE(SameRamp(dispwin, Untouched())) << "dispwin loaded nothing";
    SetServerRamp(Untouched());
    ExpectLoaded(source, GetParam().readLine);
    EXPECT_TRUE(RampsWithin(ReadServerRamp(), dispwin, kTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ExportCrossCheck,
    ::testing::Values(Exported{"power256.cal.dispwin.dat", "", 256},
                      Exported{"table256.cal", support::CalFileLine(256), 256},
                      Exported{"table1024.cal", support::CalFileLine(1024), 1024},
                      Exported{"power1024.cal", support::CalFileLine(1024), 1024},
                      Exported{"table1024.icc", support::VcgtTableLine(1024), 1024},
                      Exported{"power256.icc", support::VcgtTableLine(256), 256}),
    [](const ::testing::TestParamInfo<Exported>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            c = c == '.' ? '_' : c;
        }
        return name;
    });

// ---- the Advanced Color form of /EXPORT /MHC2

Bytes FileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Mhc2CrossCheck : public ::testing::TestWithParam<Exported> {};

// Argyll reads the whole profile, its MHC2 tag among the private ones; the
// tag's matrix, read by the tests' own parser, is the identity and its LUTs
// are the vcgt's curves within 1/65535 at the file's resolution; and dispwin
// loads from the vcgt the profile keeps what kelvara /SET loads from the
// source.
TEST_P(Mhc2CrossCheck, ArgyllReadsTheProfileAndItsLutsAreTheCurves)
{
    const support::TempFolder folder;
    const std::string source = Fixture(GetParam().file);
    const RunResult run = RunKelvara({"/EXPORT", source, "/TO:acm.icc", "/MHC2"}, std::nullopt);
    EXPECT_EQ(run.out, Opening("/EXPORT", source) + ProfileFileLine("acm.icc") + GetParam().readLine + kWroteFile +
                           kEnd);
    EXPECT_EQ(run.err, ErrorLine("the MHC2 tag has the luminance of sRGB's reference display, as no monitor is "
                                 "named: peak 80 cd/m2, minimum 0 cd/m2, full frame 80 cd/m2"));
    ASSERT_EQ(run.status, 0);

    const std::string dump = Iccdump("acm.icc", {});
    EXPECT_NE(dump.find("sig      'MHC2'"), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("sig      'lumi'"), std::string::npos) << dump.substr(0, 400);
    const Bytes profile = FileBytes("acm.icc");
    const Mhc2 mhc2 = Mhc2Of(profile);
    const std::vector<std::vector<std::uint16_t>> curves = VcgtCurves(profile);
    ASSERT_EQ(mhc2.entries, static_cast<std::uint32_t>(GetParam().entries));
    EXPECT_EQ(mhc2.matrix, (std::array<std::int32_t, 12>{0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0}));
    for (std::size_t plane = 0; plane < 3; ++plane) {
        ASSERT_EQ(curves[plane].size(), mhc2.entries);
        for (std::size_t i = 0; i < mhc2.entries; ++i) {
            ASSERT_NEAR(FromS15Fixed16(mhc2.luts[plane][i]), curves[plane][i] / 65535.0, 1.0 / 65535)
                << "plane " << plane << " entry " << i;
        }
    }

    SetServerRamp(Untouched());
    LoadWithDispwin("acm.icc");
    const GammaRamp dispwin = ReadServerRamp();
    SetServerRamp(Untouched());
    ExpectLoaded(source, GetParam().readLine);
    EXPECT_TRUE(RampsWithin(ReadServerRamp(), dispwin, kTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Mhc2CrossCheck,
    ::testing::Values(Exported{"power256.cal.dispwin.dat", "", 256},
                      Exported{"table256.cal", support::CalFileLine(256), 256},
                      Exported{"power1024.cal", support::CalFileLine(1024), 1024},
                      Exported{"table1024.icc", support::VcgtTableLine(1024), 1024}),
    [](const ::testing::TestParamInfo<Exported>& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            c = c == '.' ? '_' : c;
        }
        return name;
    });

std::vector<unsigned char> EdidFixture(const std::string& name)
{
    std::ifstream in(std::string(KELVARA_EDID_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The three numbers iccdump shows for an XYZ tag, in units of 1/65536.
std::vector<double> XyzOfDump(const std::string& dump, const std::string& tag)
{
    const std::size_t at = dump.find("sig      '" + tag + "'");
    std::smatch numbers;
    const std::string rest = at == std::string::npos ? "" : dump.substr(at);
    if (!std::regex_search(rest, numbers, std::regex(R"(0:\s+(-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+))"))) {
        ADD_FAILURE() << "no numbers of " << tag;
        return {0, 0, 0};
    }
    return {std::stod(numbers[1]) * 65536, std::stod(numbers[2]) * 65536, std::stod(numbers[3]) * 65536};
}

// The output's EDID property, which the test stores as a driver would, gives
// the profile its colours: those of tests/core/DisplayProfileTest.cpp,
// within the last bit.
TEST(ExportEdid, TheMonitorsEdidGivesTheProfileItsColours)
{
    const support::TempFolder folder;
    SetOutputProperty("DUMMY0", "EDID", EdidFixture("wide.edid"));
    const std::string source = Fixture("power256.cal");
    const RunResult run = RunKelvara({"/EXPORT", source, "/TO:wide.icc", "/MONITOR:1"});
    DeleteOutputProperty("DUMMY0", "EDID");
    EXPECT_EQ(run.out, Opening("/EXPORT", source) + ProfileFileLine("wide.icc") + support::CalFileLine(256) +
                           MonitorLine("DUMMY0") + kWroteFile + kEnd);
    EXPECT_EQ(run.err, ErrorLine("DUMMY0: the profile has the colorants and white point of its EDID (KLV Wide 27), "
                                 "gamma 2.20"));
    ASSERT_EQ(run.status, 0);

    const std::string dump = Iccdump("wide.icc", {});
    EXPECT_TRUE(std::regex_search(dump, std::regex(R"(Kelvara calibration of KLV Wide 27, \d{4}-\d\d-\d\d\n)")))
        << dump.substr(0, 400);
    const std::pair<std::string, std::vector<double>> expected[] = {
        {"rXYZ", {0x83A9, 0x3DB9, -0x45}},
        {"gXYZ", {0x4AD0, 0xB160, 0x0AB5}},
        {"bXYZ", {0x285C, 0x10E7, 0xC8BC}},
        {"wtpt", {0xF316, 0x10000, 0x116CA}},
    };
    for (const auto& [tag, xyz] : expected) {
        const std::vector<double> shown = XyzOfDump(dump, tag);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(shown[i], xyz[i], 1.01) << tag << " value " << i;
        }
    }
    SetServerRamp(Untouched());
    LoadWithDispwin("wide.icc");
    const GammaRamp dispwin = ReadServerRamp();
    SetServerRamp(Untouched());
    ExpectLoaded(source, support::CalFileLine(256));
    EXPECT_TRUE(RampsWithin(ReadServerRamp(), dispwin, kTolerance));
}

// Without /MONITOR: no display is asked for, not even one that is there.
TEST(ExportEdid, WithoutMonitorNoDisplayIsNeeded)
{
    const support::TempFolder folder;
    const std::string source = Fixture("power256.cal");
    const RunResult run = RunKelvara({"/EXPORT", source, "/TO:plain.icc"}, std::nullopt);
    EXPECT_EQ(run.out,
              Opening("/EXPORT", source) + ProfileFileLine("plain.icc") + support::CalFileLine(256) + kWroteFile + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    const RunResult asked = RunKelvara({"/EXPORT", source, "/TO:plain.icc", "/MONITOR:1"}, std::nullopt);
    EXPECT_EQ(asked.out, Opening("/EXPORT", source) + ProfileFileLine("plain.icc") + support::CalFileLine(256) +
                             NotThere("1"));
    EXPECT_EQ(asked.err, kNoXDisplay);
    EXPECT_EQ(asked.status, 1);
}

}  // namespace
}  // namespace kelvara::x11
