// The built kelvara against a real X server (Xorg, dummy driver) with one
// output, with the server's gamma read and set by the test's own RandR client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::DistinctRamp;
using support::LinearRamp;
using support::ReadBytes;
using support::TempFolder;
using support::WriteBytes;

// Full scale and the sign bit: 0, 32768 and 65535 in turn, each plane one step on.
GammaRamp Extremes()
{
    constexpr std::uint16_t kLevels[] = {0, 32768, 65535};
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = kLevels[i % 3];
        ramp.green[i] = kLevels[(i + 1) % 3];
        ramp.blue[i] = kLevels[(i + 2) % 3];
    }
    return ramp;
}

void ExpectServerHolds(const GammaRamp& expected)
{
    EXPECT_EQ(ExpectedListing(ReadServerRamp()), ExpectedListing(expected)) << "the server's ramp, listed";
}

// Every test starts in an empty current folder.
class RealDisplay : public ::testing::Test {
protected:
    TempFolder folder;
};

struct LoadCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string shownWord;
    std::string fileName;
    GammaRamp ramp;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class Load : public RealDisplay, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, SetPutsTheDumpOnTheServer)
{
    const LoadCase& c = GetParam();
    SetServerRamp(LinearRamp(256));
    WriteBytes(c.fileName, DumpBytes(c.ramp));

    const RunResult run = RunKelvara(c.arguments);

    EXPECT_EQ(run.out, X11Head(c.shownWord, c.fileName) + kSetLines + ExpectedListing(c.ramp) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    ExpectServerHolds(c.ramp);
}

INSTANTIATE_TEST_SUITE_P(RealDisplay, Load,
                         ::testing::Values(LoadCase{"DefaultFile", {"/SET"}, "/SET", kDefaultFile, DistinctRamp()},
                                           LoadCase{"NamedFile", {"/set", "my ramp.dat"}, "/SET", "my ramp.dat",
                                                    Extremes()}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SaveCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string shownWord;
    std::string fileName;
    std::optional<std::string> existingFile;  // what the file held before the run
    GammaRamp ramp;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class Save : public RealDisplay, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Save, WriteSavesWhatTheServerHolds)
{
    const SaveCase& c = GetParam();
    SetServerRamp(c.ramp);
    if (c.existingFile) {
        WriteBytes(c.fileName, *c.existingFile);
    }

    const RunResult run = RunKelvara(c.arguments);

    const std::string saved = ReadBytes(c.fileName);
    ASSERT_EQ(saved.size(), 1536u);
    EXPECT_EQ(saved, DumpBytes(c.ramp));
    EXPECT_EQ(run.out, X11Head(c.shownWord, c.fileName) + kWriteLines + ExpectedListing(c.ramp) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    ExpectServerHolds(c.ramp);
}

INSTANTIATE_TEST_SUITE_P(
    RealDisplay, Save,
    ::testing::Values(SaveCase{"DefaultFile", {"/WRITE"}, "/WRITE", kDefaultFile, std::nullopt, DistinctRamp()},
                      SaveCase{"OverALongerFile", {"/Write", "saved.dat"}, "/WRITE", "saved.dat",
                               std::string(4000, 'x'), Extremes()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealDisplay, SaveThenLoadGivesTheServerItsRampBack)
{
    SetServerRamp(DistinctRamp());
    const RunResult save = RunKelvara({"/WRITE", "a.dat"});
    SetServerRamp(Extremes());
    const RunResult load = RunKelvara({"/SET", "a.dat"});

    ExpectServerHolds(DistinctRamp());
    EXPECT_EQ(ReadBytes("a.dat"), DumpBytes(DistinctRamp()));
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(load.status, 0);
    EXPECT_TRUE(save.out.ends_with(ExpectedListing(DistinctRamp()) + kEnd)) << save.out;
    EXPECT_TRUE(load.out.ends_with(ExpectedListing(DistinctRamp()) + kEnd)) << load.out;
}

TEST_F(RealDisplay, ListLeavesServerAndFolderAlone)
{
    SetServerRamp(DistinctRamp());

    const RunResult run = RunKelvara({"/LIST"});

    EXPECT_EQ(run.out, X11Head("/LIST") + ExpectedListing(GammaRamp{}) + kEnd);
    EXPECT_EQ(run.err, support::UnknownWord("/LIST"));
    EXPECT_EQ(run.status, 0);
    ExpectServerHolds(DistinctRamp());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Another process's hold on the dump file, as a second run would have it.
class FileLock {
public:
    explicit FileLock(const std::string& fileName) : fd_(open(fileName.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            throw std::runtime_error("cannot lock " + fileName);
        }
    }
    ~FileLock() { close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

struct FailureCase {
    const char* name;
    std::string word;
    std::string fileName;
    std::optional<std::string> existingFile;
    bool locked;
    std::string transferLines;
    std::string errors;  // the cause on standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedTransfer : public RealDisplay, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedTransfer, EndsWithStatusOneAndTouchesNothing)
{
    const FailureCase& c = GetParam();
    SetServerRamp(Extremes());
    if (c.existingFile) {
        WriteBytes(c.fileName, *c.existingFile);
    }
    std::optional<FileLock> lock;
    if (c.locked) {
        lock.emplace(c.fileName);
    }

    const RunResult run = RunKelvara({c.word, c.fileName});

    EXPECT_EQ(run.out, X11Head(c.word, c.fileName) + c.transferLines);
    EXPECT_EQ(run.err, c.errors);
    EXPECT_EQ(run.status, 1);
    ExpectServerHolds(Extremes());
    if (c.existingFile) {
        EXPECT_EQ(ReadBytes(c.fileName), *c.existingFile);
    }
}

const std::string kDump = DumpBytes(DistinctRamp());

INSTANTIATE_TEST_SUITE_P(
    RealDisplay, FailedTransfer,
    ::testing::Values(
        FailureCase{"SetOfEmptyFile", "/SET", "ramp.dat", "", false, kNotADump, NotADumpCause("ramp.dat", "0")},
        FailureCase{"SetOfOneByteShort", "/SET", "ramp.dat", kDump.substr(1), false, kNotADump,
                    NotADumpCause("ramp.dat", "1535")},
        FailureCase{"SetOfOneByteLong", "/SET", "ramp.dat", kDump + '\0', false, kNotADump,
                    NotADumpCause("ramp.dat", "1537")},
        FailureCase{"SetOfMissingFile", "/SET", "ramp.dat", std::nullopt, false, NotOpened(ENOENT),
                    FileCause("ramp.dat", support::kNoSuchFile)},
        FailureCase{"SetOfHeldFile", "/SET", "ramp.dat", kDump, true, NotOpened(EWOULDBLOCK),
                    FileCause("ramp.dat", support::kHeld)},
        FailureCase{"WriteIntoMissingFolder", "/WRITE", "no/such/ramp.dat", std::nullopt, false,
                    kGotRamp + NotCreated(ENOENT), FileCause("no/such/ramp.dat", NoSuchFolder("the folder 'no/such'"))},
        FailureCase{"WriteOverHeldFile", "/WRITE", "ramp.dat", kDump, true, kGotRamp + NotCreated(EWOULDBLOCK),
                    FileCause("ramp.dat", support::kHeld)}),
    [](const auto& info) { return std::string(info.param.name); });

// A display number with no server behind it: no socket, no lock file.
std::string DisplayWithoutServer()
{
    for (int number = 1000;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
            return ":" + n;
        }
    }
}

struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;  // nullopt: DISPLAY unset
    std::string line;                    // standard error's line
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {
protected:
    // Exactly one line on standard error about the display, after the run's own `before`.
    void ExpectTheDisplayLine(const RunResult& run, const std::string& before = "")
    {
        EXPECT_EQ(run.err, before + GetParam().line);
    }
    TempFolder folder;
};

TEST_P(NoDisplay, WriteStopsWithoutTouchingAFile)
{
    const RunResult run = RunKelvara({"/WRITE"}, GetParam().display);

    EXPECT_EQ(run.out, X11Head("/WRITE") + kNotRead);
    EXPECT_EQ(run.status, 1);
    ExpectTheDisplayLine(run);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_P(NoDisplay, ListStillListsZeros)
{
    const RunResult run = RunKelvara({"/LIST"}, GetParam().display);

    EXPECT_EQ(run.out, X11Head("/LIST") + ExpectedListing(GammaRamp{}) + kEnd);
    EXPECT_EQ(run.status, 0);
    ExpectTheDisplayLine(run, support::UnknownWord("/LIST"));
}

TEST_P(NoDisplay, SetReportsTheRampNotSetAndListsTheFile)
{
    WriteBytes(kDefaultFile, DumpBytes(DistinctRamp()));

    const RunResult run = RunKelvara({"/SET"}, GetParam().display);

    EXPECT_EQ(run.out, X11Head("/SET") + kNotSet + ExpectedListing(DistinctRamp()) + kEnd);
    EXPECT_EQ(run.status, 1);
    ExpectTheDisplayLine(run);
}

const std::string kDeadDisplay = DisplayWithoutServer();

INSTANTIATE_TEST_SUITE_P(X11, NoDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", std::nullopt, support::kNoXDisplay},
                                           NoDisplayCase{"DisplayWithoutServer", kDeadDisplay,
                                                         "kelvara: cannot open X display '" + kDeadDisplay + "'\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::x11
