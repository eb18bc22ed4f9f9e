// Loading an ICC profile's vcgt tag and an ArgyllCMS .cal file with /SET,
// /CHECK and /KEEP: whole transcripts on the fake display, the fake profile
// library and real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeProfileCalls.h"
#include "fakes/FakeWaitCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

const std::string kTableLine = VcgtTableLine(2);
const std::string kCalLine = CalFileLine(3);
const std::string kNoVcgt = CalibrationRefused("ICC profile without a vcgt tag: it holds no calibration curves");
const std::string kNoGreen = CalibrationRefused("calibration file without an RGB_G column");
constexpr std::size_t k16MiB = 16 * 1024 * 1024;

using Row = ListingRow;

bool SameRamp(const GammaRamp& a, const GammaRamp& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

GammaRamp RampOfRows(const std::function<Row(int)>& row)
{
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        const Row levels = row(i);
        ramp.red[i] = static_cast<std::uint16_t>(levels[0]);
        ramp.green[i] = static_cast<std::uint16_t>(levels[1]);
        ramp.blue[i] = static_cast<std::uint16_t>(levels[2]);
    }
    return ramp;
}

// kTag's curves: red 0 to 65535, green 65535 to 0, blue 0 to 25500, each a
// straight line of two entries.
const std::vector<unsigned char> kTag = {
    'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 0,  // type, reserved, gamma type 0: a table
    0x00, 0x03, 0x00, 0x02, 0x00, 0x02,          // 3 channels, 2 entries, 2 bytes each
    0x00, 0x00, 0xFF, 0xFF,                      // red
    0xFF, 0xFF, 0x00, 0x00,                      // green
    0x00, 0x00, 0x63, 0x9C,                      // blue: 25500
};
Row TagRows(int i) { return {257 * i, 65535 - 257 * i, 100 * i}; }

// kTag with a green plane of zeros.
std::vector<unsigned char> TagWithZeroGreen()
{
    std::vector<unsigned char> tag = kTag;
    tag[22] = tag[23] = 0;
    return tag;
}

// What the fake library takes for a profile: 'acsp' at 36, and more bytes
// than the first read of a dump takes, so that the whole file must be read.
std::string ProfileBytes(std::size_t size = 3000)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    bytes.replace(36, 4, "acsp");
    return bytes;
}

// A .cal file of three rows: red rises from 0 to 1, green falls from 1 to 0,
// blue rises from 0 to 0.2. A comment of `commentBytes` before the table puts
// it past the first 1537 bytes. `formatAndRows` stands in for the table.
const std::string kCalTable =
    "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\n"
    "NUMBER_OF_SETS 3\nBEGIN_DATA\n0 0 1 0\n0.5 0.5 0.5 0.1\n1 1 0 0.2\nEND_DATA\n";

std::string CalText(const std::string& formatAndRows = kCalTable, std::size_t commentBytes = 2000)
{
    return "CAL    \n\nDESCRIPTOR \"Kelvara test curves\"\nORIGINATOR \"Kelvara tests\"\n" +
           std::string(commentBytes, '#') + "\n\n" + formatAndRows;
}
// 0.2 of 65535 over 255 steps is 51.4 a step: never halfway between two levels.
Row CalRows(int i) { return {257 * i, 65535 - 257 * i, static_cast<int>(std::lround(0.2 * 65535 * i / 255))}; }

// CalText without its comment, padded after its END_DATA to `size` bytes.
std::string CalTextOfSize(std::size_t size)
{
    std::string text = CalText(kCalTable, 0);
    EXPECT_LE(text.size(), size);
    text.resize(size, ' ');
    return text;
}

// A dump of DistinctRamp() that also begins like another kind of file.
std::string DumpWith(std::size_t at, const std::string& bytes)
{
    std::string dump = DumpBytes(DistinctRamp());
    dump.replace(at, bytes.size(), bytes);
    return dump;
}
Row DistinctRows(int i) { return {3 * i, 3 * i + 1, 65535 - 3 * i}; }

struct LoadCase {
    const char* name;
    std::string fileName;
    std::function<void()> arrange;  // writes the file and sets the fake library up
    std::function<std::string()> lines;  // what follows the colour report
    int status;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class CalibrationLoad : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = LinearRamp(256);
    }
    TempFolder folder;
};

TEST_P(CalibrationLoad, PrintsWhatWasReadOrWhyItWasRefused)
{
    const LoadCase& c = GetParam();
    c.arrange();
    const RunResult run = RunWithFakes({"/SET", c.fileName});
    EXPECT_EQ(run.output, Head("/SET", c.fileName) + c.lines());
    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
        EXPECT_EQ(Display().setRampCalls, 0) << "a refused file touches no screen";
        EXPECT_TRUE(SameRamp(Display().deviceRamp, LinearRamp(256)));
    }
    EXPECT_EQ(Profiles().openProfiles, 0) << "every profile is closed";
    EXPECT_EQ(Files().openFiles, 0) << "every file is closed";
    EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CalibrationLoad,
    ::testing::Values(
        LoadCase{"Profile",
                 "MyMonitor.icc",
                 [] {
                     WriteBytes("MyMonitor.icc", ProfileBytes());
                     Profiles().vcgtTag = kTag;
                 },
                 [] { return kTableLine + kFakeSetLines + ListingOf(TagRows) + kEnd; },
                 0},
        LoadCase{"CalFile",
                 "MyMonitor.cal",
                 [] { WriteBytes("MyMonitor.cal", CalText()); },
                 [] { return kCalLine + kFakeSetLines + ListingOf(CalRows) + kEnd; },
                 0},
        LoadCase{"CalFileOf1535Bytes",
                 "short.cal",
                 [] { WriteBytes("short.cal", CalTextOfSize(1535)); },
                 [] { return kCalLine + kFakeSetLines + ListingOf(CalRows) + kEnd; },
                 0},
        LoadCase{"CalFileOf1537Bytes",
                 "long.cal",
                 [] { WriteBytes("long.cal", CalTextOfSize(1537)); },
                 [] { return kCalLine + kFakeSetLines + ListingOf(CalRows) + kEnd; },
                 0},
        LoadCase{"CalFileOf16MiB",
                 "big.cal",
                 [] { WriteBytes("big.cal", CalTextOfSize(k16MiB)); },
                 [] { return kCalLine + kFakeSetLines + ListingOf(CalRows) + kEnd; },
                 0},
        LoadCase{"ProfileOf1536BytesIsADump",
                 "dump.icc",
                 [] {
                     WriteBytes("dump.icc", DumpWith(36, "acsp"));
                     Profiles().vcgtTag = kTag;
                 },
                 [] {
                     // Red entries 18 and 19 hold "acsp": 'a' + 'c' * 256 and 's' + 'p' * 256.
                     return kFakeSetLines + ListingOf([](int i) {
                                return i == 18 ? Row{25441, 55, 65481}
                                               : i == 19 ? Row{28787, 58, 65478} : DistinctRows(i);
                            }) +
                            kEnd;
                 },
                 0},
        LoadCase{"CalTextOf1536BytesIsADump",
                 "dump.cal",
                 [] { WriteBytes("dump.cal", DumpWith(0, "CAL\n")); },
                 [] {
                     // 'C' + 'A' * 256 and 'L' + '\n' * 256.
                     return kFakeSetLines + ListingOf([](int i) {
                                return i == 0 ? Row{16707, 1, 65535} : i == 1 ? Row{2636, 4, 65532} : DistinctRows(i);
                            }) +
                            kEnd;
                 },
                 0},
        LoadCase{"ProfileWithoutVcgt",
                 "plain.icc",
                 [] { WriteBytes("plain.icc", ProfileBytes()); },
                 [] { return kNoVcgt; },
                 1},
        LoadCase{"ProfileTheLibraryCannotOpen",
                 "broken.icc",
                 [] {
                     WriteBytes("broken.icc", ProfileBytes(200));
                     Profiles().openFails = true;
                 },
                 [] { return CalibrationRefused("ICC profile that the colour library cannot open"); },
                 1},
        LoadCase{"ProfileWithATruncatedTag",
                 "cut.icc",
                 [] {
                     WriteBytes("cut.icc", ProfileBytes());
                     Profiles().vcgtTag = std::vector<unsigned char>(kTag.begin(), kTag.end() - 1);
                 },
                 [] {
                     return CalibrationRefused("vcgt table size mismatch: 3 channels of 2 entries of 2 bytes need 30 "
                                               "bytes, the tag holds 29");
                 },
                 1},
        LoadCase{"ProfileWithAZeroGreenPlane",
                 "dark.icc",
                 [] {
                     WriteBytes("dark.icc", ProfileBytes());
                     Profiles().vcgtTag = TagWithZeroGreen();
                 },
                 [] {
                     return kTableLine + ZeroPlane("green");
                 },
                 1},
        LoadCase{"CalFileWithoutGreen",
                 "nogreen.cal",
                 [] {
                     WriteBytes("nogreen.cal",
                                CalText("NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_B\nEND_DATA_FORMAT\n"
                                        "NUMBER_OF_SETS 2\nBEGIN_DATA\n0 0 0\n1 1 1\nEND_DATA\n"));
                 },
                 [] { return kNoGreen; },
                 1},
        LoadCase{"CalFileOfOneByteMoreThan16MiB",
                 "huge.cal",
                 [] { WriteBytes("huge.cal", CalTextOfSize(k16MiB + 1)); },
                 [] { return CalibrationRefused("calibration file larger than 16 MiB (16777216 bytes)"); },
                 1},
        LoadCase{"ProfileOfOneByteMoreThan16MiB",
                 "huge.icc",
                 [] {
                     WriteBytes("huge.icc", ProfileBytes(k16MiB + 1));
                     Profiles().vcgtTag = kTag;
                 },
                 [] {
                     EXPECT_TRUE(Profiles().openedBytes.empty()) << "a profile too large is not opened";
                     return CalibrationRefused("ICC profile larger than 16 MiB (16777216 bytes)");
                 },
                 1},
        LoadCase{"LargeFileOfAnotherKindIsNoDump",
                 "video.mkv",
                 [] { WriteBytes("video.mkv", std::string(k16MiB + 1, 'x')); },
                 [] { return kNotADump; },
                 1},
        LoadCase{"WordCalInsideAnotherWordIsNoCalFile",
                 "calendar.txt",
                 [] { WriteBytes("calendar.txt", "CALENDAR 2026\n"); },
                 [] { return kNotADump; },
                 1},
        LoadCase{"SignatureElsewhereIsNoProfile",
                 "notes.txt",
                 [] { WriteBytes("notes.txt", std::string(35, ' ') + "acsp" + std::string(100, ' ')); },
                 [] { return kNotADump; },
                 1}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The library is handed the whole file, bytes past the first read included.
TEST_F(CalibrationLoad, TheProfileLibraryGetsTheWholeFile)
{
    WriteBytes("MyMonitor.icc", ProfileBytes(70000));
    Profiles().vcgtTag = kTag;
    const RunResult run = RunWithFakes({"/SET", "MyMonitor.icc"});
    EXPECT_EQ(run.status, 0);
    const std::string opened(Profiles().openedBytes.begin(), Profiles().openedBytes.end());
    EXPECT_TRUE(opened == ProfileBytes(70000)) << "the library was given " << opened.size() << " bytes";
}

// Another run's hold on a file: an open file description with a lock of the given kind.
class HeldFile {
public:
    HeldFile(const char* name, int lock) : fd_(open(name, O_RDWR)) { flock(fd_, lock); }
    ~HeldFile() { close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

// A calibration file is held without sharing as a dump is: a shared lock of
// another run keeps it out as well as an exclusive one.
TEST_F(CalibrationLoad, HeldCalibrationFilesAreNotRead)
{
    WriteBytes("MyMonitor.icc", ProfileBytes());
    WriteBytes("MyMonitor.cal", CalText());
    Profiles().vcgtTag = kTag;
    for (const int lock : {LOCK_SH, LOCK_EX}) {
        for (const char* name : {"MyMonitor.icc", "MyMonitor.cal"}) {
            const HeldFile held(name, lock);
            const RunResult run = RunWithFakes({"/SET", name});
            EXPECT_EQ(run.output, Head("/SET", name) + NotOpened(EWOULDBLOCK))
                << name << (lock == LOCK_SH ? ", shared lock" : ", exclusive lock");
            EXPECT_EQ(run.status, 1);
        }
    }
    EXPECT_EQ(Display().setRampCalls, 0);
    EXPECT_TRUE(Profiles().openedBytes.empty());
}

// ---- /CHECK and /KEEP of a .cal file

TEST_F(CalibrationLoad, CheckOfACalFileSaysWhatWasReadAndCompares)
{
    WriteBytes("day.cal", CalText());
    Display().deviceRamp = RampOfRows(CalRows);
    const RunResult agrees = RunWithFakes({"/CHECK", "day.cal"});
    EXPECT_EQ(agrees.output, Head("/CHECK", "day.cal") + kCalLine + kAgrees);
    EXPECT_EQ(agrees.status, 0);

    Display().deviceRamp.green[100] += 258;
    const RunResult differs = RunWithFakes({"/CHECK", "day.cal"});
    EXPECT_EQ(differs.output, Head("/CHECK", "day.cal") + kCalLine +
                                  "Gamma Ramp of device differs from file: green entry 100 is 40093 on device, 39835 "
                                  "in file (258 apart) \r\n");
    EXPECT_EQ(differs.status, 2);
    EXPECT_EQ(Display().setRampCalls, 0) << "a check changes no ramp";
}

TEST_F(CalibrationLoad, CheckOfARefusedCalFileEndsWithStatus1)
{
    WriteBytes("day.cal", CalText("NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_B\nEND_DATA_FORMAT\n"
                                  "NUMBER_OF_SETS 2\nBEGIN_DATA\n0 0 0\n1 1 1\nEND_DATA\n"));
    const RunResult run = RunWithFakes({"/CHECK", "day.cal"});
    EXPECT_EQ(run.output,
              Head("/CHECK", "day.cal") + kNoGreen);
    EXPECT_EQ(run.status, 1);
}

// The file is read once, at the start: a .cal replaced meanwhile changes
// nothing of what is kept.
TEST_F(CalibrationLoad, KeepOfACalFileLoadsItOnceAndRestoresIt)
{
    WriteBytes("day.cal", CalText());
    Wait().intervals = {[] {
        WriteBytes("day.cal", CalText("NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n"
                                      "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n0 0 0 0\n1 1 1 1\nEND_DATA\n"));
        Display().deviceRamp = LinearRamp(256);
    }};
    const RunResult run = RunWithFakes({"/KEEP", "day.cal"});
    EXPECT_EQ(run.output, Head("/KEEP", "day.cal") + kCalLine + kFakeSetLines + ListingOf(CalRows) + kEnd +
                              "2026-12-18 14:03:03 Gamma Ramp restored \r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Display().setRampCalls, 2);
    EXPECT_TRUE(SameRamp(Display().deviceRamp, RampOfRows(CalRows)));
}

TEST_F(CalibrationLoad, KeepOfARefusedProfileEndsBeforeItWatches)
{
    WriteBytes("plain.icc", ProfileBytes());
    const RunResult run = RunWithFakes({"/KEEP", "plain.icc"});
    EXPECT_EQ(run.output, Head("/KEEP", "plain.icc") + kNoVcgt);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Wait().waits.empty());
    EXPECT_EQ(Display().setRampCalls, 0);
}

}  // namespace
}  // namespace kelvara::fake
