// Calibration files loaded by argyll's dispwin and by kelvara into the CRTC of
// the dummy Xorg: the server must hold the same ramp after either. dispwin's
// "-d 1" is its first display, the output DUMMY0 and its CRTC: the primary
// output, which kelvara uses too. A formula-type vcgt tag, which argyll writes
// and loads wrongly, is written by the test and checked against its formula.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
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

}  // namespace
}  // namespace kelvara::x11
