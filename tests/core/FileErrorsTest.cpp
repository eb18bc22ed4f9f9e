// The line on standard error that says in words why a file could not be
// created, opened, written or taken, beside the tool's own line with the
// platform's number. The files are real; the fake file calls order the
// failures that root, who runs these tests, is never refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

namespace fs = std::filesystem;

// The rows of DistinctRamp(), which the fake screen holds.
ListingRow DistinctRows(int i) { return {3 * i, 3 * i + 1, 65535 - 3 * i}; }

// Another program's hold on a file, until the case ends.
int heldFile = -1;

void Hold(const char* name)
{
    heldFile = open(name, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(heldFile, LOCK_EX | LOCK_NB), 0);
}

void Dump(const char* name) { WriteBytes(name, DumpBytes(LinearRamp(257))); }

struct CauseCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> arrange;
    std::function<std::string()> output;  // what follows the lines before the transfer
    std::function<std::string()> errors;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class FileCauses : public ::testing::TestWithParam<CauseCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = DistinctRamp();
    }
    void TearDown() override
    {
        close(heldFile);
        heldFile = -1;
    }
    TempFolder folder;
};

TEST_P(FileCauses, AddOneLineOnStandardErrorAndKeepTheOutput)
{
    const CauseCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    const RunResult result = RunWithFakes(c.arguments);
    const std::string word = *c.arguments[0];
    const std::string file = c.arguments.size() > 1 ? *c.arguments[1] : kDefaultFile;
    EXPECT_EQ(result.output, Head(word, file) + c.output());
    EXPECT_EQ(result.errors, c.errors());
    EXPECT_EQ(result.status, 1);
}

// The folder of the test, as the save names the dump it found there.
std::string Here() { return fs::current_path().string(); }

const std::string kWriteFailed = kGotRamp + kWriteError + ListingOf(DistinctRows) + kEnd;

INSTANTIATE_TEST_SUITE_P(
    Causes, FileCauses,
    ::testing::Values(
        CauseCase{"LoadOfAHeldFile", {"/SET", "ramp.dat"}, [] { Dump("ramp.dat"); Hold("ramp.dat"); },
                  [] { return NotOpened(EWOULDBLOCK); }, [] { return FileCause("ramp.dat", kHeld); }},
        CauseCase{"SaveOverAHeldDump", {"/WRITE", "ramp.dat"}, [] { Dump("ramp.dat"); Hold("ramp.dat"); },
                  [] { return kGotRamp + NotCreated(EWOULDBLOCK); }, [] { return FileCause("ramp.dat", kHeld); }},
        CauseCase{"LoadOfAFileInAMissingFolder", {"/SET", "gone/ramp.dat"}, nullptr, [] { return NotOpened(2); },
                  [] { return FileCause("gone/ramp.dat", NoSuchFolder("the folder 'gone'")); }},
        CauseCase{"LoadOfAMissingFileInAFolderThatIsThere", {"/SET", "sub/ramp.dat"},
                  [] { fs::create_directory("sub"); }, [] { return NotOpened(2); },
                  [] { return FileCause("sub/ramp.dat", kNoSuchFile); }},
        CauseCase{"LoadThroughAFileAsAFolder", {"/SET", "file.dat/ramp.dat"}, [] { Dump("file.dat"); },
                  [] { return NotOpened(ENOTDIR); },
                  [] { return FileCause("file.dat/ramp.dat", NoSuchFolder("the folder 'file.dat'")); }},
        CauseCase{"LoadOfAFileThatMayNotBeRead", {"/SET", "ramp.dat"},
                  [] {
                      Dump("ramp.dat");
                      Files().openExistingError = EACCES;
                  },
                  [] { return NotOpened(EACCES); }, [] { return FileCause("ramp.dat", kNoReading); }},
        CauseCase{"LoadThroughAFolderThatMayNotBeEntered", {"/SET", "locked/ramp.dat"},
                  [] { Files().openExistingError = EACCES; }, [] { return NotOpened(EACCES); },
                  [] { return FileCause("locked/ramp.dat", NoWayThrough("the folder 'locked'")); }},
        CauseCase{"SaveOverADumpThatMayNotBeWritten", {"/WRITE", "ramp.dat"},
                  [] {
                      Dump("ramp.dat");
                      Files().openExistingError = EACCES;
                  },
                  [] { return kGotRamp + NotCreated(EACCES); }, [] { return FileCause("ramp.dat", kNoWriting); }},
        // The new file goes where the dump is: the folder named is the dump's own.
        CauseCase{"SaveInAFolderThatMayNotBeWritten", {"/WRITE", "sub/ramp.dat"},
                  [] {
                      fs::create_directory("sub");
                      Dump("sub/ramp.dat");
                      Files().createNewFails = true;
                  },
                  [] { return kGotRamp + NotCreated(EACCES); },
                  [] {
                      return FileCause(Here() + "/sub/ramp.dat", NoNewFileIn("the folder '" + Here() + "/sub'"));
                  }},
        // A name that ends in '/' is a folder's: no file is made under it,
        // whether the folder is there or not, and the code says no more.
        CauseCase{"SaveUnderTheNameOfAFolderThatIsNotThere", {"/WRITE", "gone/"}, nullptr,
                  [] { return kGotRamp + NotCreated(EISDIR); }, [] { return std::string(); }},
        CauseCase{"SaveUnderTheNameOfAFileAsAFolder", {"/WRITE", "file.dat/"}, [] { Dump("file.dat"); },
                  [] { return kGotRamp + NotCreated(EISDIR); }, [] { return std::string(); }},
        // Where the link leads is not known, and its own name is not the
        // file that was opened: replacing it would put a file in place of
        // the user's link.
        CauseCase{"SaveThroughALinkWhoseEndIsNotKnown", {"/WRITE", "link.dat"},
                  [] {
                      fs::create_directory("sub");
                      Dump("sub/ramp.dat");
                      fs::create_symlink("sub/ramp.dat", "link.dat");
                      Files().finalPathFails = true;
                  },
                  [] { return kGotRamp + NotCreated(EACCES); },
                  [] { return FileCause("link.dat", "not the file that was opened: not replaced"); }},
        CauseCase{"SaveWithoutANewFileOnAFullDisk", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().createNewFails = true;
                      Files().createNewError = ENOSPC;
                  },
                  [] { return kGotRamp + NotCreated(ENOSPC); }, [] { return FileCause("ramp.dat", kFull); }},
        CauseCase{"SaveOverAQuotaThatIsFull", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().createNewFails = true;
                      Files().createNewError = EDQUOT;
                  },
                  [] { return kGotRamp + NotCreated(EDQUOT); }, [] { return FileCause("ramp.dat", kFull); }},
        CauseCase{"SaveWhoseMoveIsRefused", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().moveFails = true;
                      Files().moveError = EPERM;
                  },
                  [] { return kWriteFailed; }, [] { return FileCause("ramp.dat", kNoReplacing); }},
        CauseCase{"SaveWhoseMoveFindsTheDiskFull", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().moveFails = true;
                      Files().moveError = ENOSPC;
                  },
                  [] { return kWriteFailed; }, [] { return FileCause("ramp.dat", kFull); }},
        CauseCase{"SaveOnAReadOnlyFileSystem", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().createNewFails = true;
                      Files().createNewError = EROFS;
                  },
                  [] { return kGotRamp + NotCreated(EROFS); },
                  [] { return FileCause("ramp.dat", "the file system is read-only"); }},
        CauseCase{"SaveUnderANameTooLong", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().createNewFails = true;
                      Files().createNewError = ENAMETOOLONG;
                  },
                  [] { return kGotRamp + NotCreated(ENAMETOOLONG); },
                  [] {
                      return FileCause("ramp.dat", "the file system takes no such name: it is too long, or holds a "
                                                   "character that names cannot hold");
                  }},
        CauseCase{"LoadThroughALoopOfLinks", {"/SET", "a.dat"},
                  [] {
                      std::filesystem::create_symlink("b.dat", "a.dat");
                      std::filesystem::create_symlink("a.dat", "b.dat");
                  },
                  [] { return NotOpened(ELOOP); },
                  [] { return FileCause("a.dat", "the name leads through too many symbolic links, or a loop of them"); }},
        CauseCase{"SaveOverAFileOfAFolderThatTakesNoNewFiles", {"/WRITE", "/proc/version"}, nullptr,
                  [] { return kGotRamp + NotCreated(ENOENT); },
                  [] {
                      return FileCause("/proc/version", "the folder '/proc' takes no new files, and a save writes "
                                                        "the new dump there before it replaces the old one");
                  }},
        // Codes that say nothing more than their number get no line.
        CauseCase{"SaveWhoseMoveFailsOtherwise", {"/WRITE", "ramp.dat"}, [] { Files().moveFails = true; },
                  [] { return kWriteFailed; }, [] { return std::string(); }},
        CauseCase{"SaveWhoseWriteFallsShortWithoutACode", {"/WRITE", "ramp.dat"},
                  [] {
                      Files().writeLimit = 100;
                      errno = ENOSPC;
                  },
                  [] { return kWriteFailed; }, [] { return std::string(); }},
        CauseCase{"SaveWhoseFlushFails", {"/WRITE", "ramp.dat"}, [] { Files().flushFails = true; },
                  [] { return kWriteFailed; }, [] { return std::string(); }},
        CauseCase{"LoadWhoseReadFails", {"/SET", "ramp.dat"},
                  [] {
                      Dump("ramp.dat");
                      Files().readFails = true;
                  },
                  [] { return kReadError; }, [] { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::size_t size;
    char fill;
    std::string shownSize;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class RefusedSize : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override { ResetFakes(); }
    TempFolder folder;
};

// Neither a dump nor a profile nor a .cal file: a text file, for example.
TEST_P(RefusedSize, IsToldWithTheFilesThatAreTaken)
{
    WriteBytes("notes.txt", std::string(GetParam().size, GetParam().fill));
    const RunResult result = RunWithFakes({"/SET", "notes.txt"});
    EXPECT_EQ(result.output, Head("/SET", "notes.txt") + kNotADump);
    EXPECT_EQ(result.errors, NotADumpCause("notes.txt", GetParam().shownSize));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Display().setRampCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedSize,
    ::testing::Values(SizeCase{"Empty", 0, 'x', "0"}, SizeCase{"OneByteShort", 1535, 'x', "1535"},
                      SizeCase{"OneByteLong", 1537, 'x', "1537"}, SizeCase{"Text", 5000, 'a', "5000"},
                      SizeCase{"LargestReadWhole", 16777216, 'a', "16777216"},
                      SizeCase{"LargerThanIsReadWhole", 16777217, 'a', "more than 16777216"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
