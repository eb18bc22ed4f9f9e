// What save and load do to the user's files and screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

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

// The last line before a load's transfer on the fake display.
const std::string kProfileLine = ProfileLine(kFakeProfile);

// Another run's hold on a file: an open file description with a lock of the given kind.
class HeldFile {
public:
    HeldFile(const char* name, int lock) : fd_(open(name, O_RDWR | O_CREAT, 0666)) { flock(fd_, lock); }
    ~HeldFile() { close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

// The names in the current folder.
std::set<std::string> FolderNames()
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class DumpTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = DistinctRamp();
    }
    TempFolder folder;
};

TEST_F(DumpTransfer, SaveReplacesALongerFileWithExactlyTheScreenRamp)
{
    WriteBytes("ClorsRamp.dat", std::string(5000, 'x'));
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    const std::string saved = ReadBytes("ClorsRamp.dat");
    ASSERT_EQ(saved.size(), 1536u);
    EXPECT_EQ(saved, DumpBytes(DistinctRamp()));
    EXPECT_EQ(saved.substr(0, 4), std::string("\x00\x00\x03\x00", 4)) << "red entries 0 and 1 = 0 and 3, little-endian";
    EXPECT_EQ(saved.substr(512, 2), std::string("\x01\x00", 2)) << "green entry 0 = 1 starts the second plane";
    EXPECT_EQ(saved.substr(1024, 2), "\xFF\xFF") << "blue entry 0 = 65535 starts the third plane";
    EXPECT_EQ(saved.substr(1534, 2), std::string("\x02\xFD", 2)) << "blue entry 255 = 64770 ends the file";
    EXPECT_EQ(FolderNames(), std::set<std::string>{"ClorsRamp.dat"});
}

TEST_F(DumpTransfer, SaveThenLoadGivesTheScreenTheSameRampAndTheSameListing)
{
    const RunResult saved = RunWithFakes({"/WRITE", "round.dat"});
    Display().deviceRamp = GammaRamp{};
    const RunResult loaded = RunWithFakes({"/SET", "round.dat"});
    ASSERT_EQ(loaded.status, 0);
    EXPECT_EQ(DumpBytes(Display().deviceRamp), DumpBytes(DistinctRamp()));
    EXPECT_EQ(ReadBytes("round.dat"), DumpBytes(DistinctRamp()));
    const auto listing = [](const std::string& output) { return output.substr(output.find(" GammaRamp Table:")); };
    EXPECT_EQ(listing(saved.output), listing(loaded.output));
    EXPECT_EQ(Display().icmOnCalls, 3) << "once a run, and once more after the load";
}

TEST_F(DumpTransfer, SaveWhenTheScreenCannotBeReadLeavesTheOldDumpAlone)
{
    WriteBytes("ClorsRamp.dat", "the user's old dump");
    Display().getRampFails = true;
    EXPECT_EQ(RunWithFakes({"/WRITE"}).status, 1);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), "the user's old dump");
}

TEST_F(DumpTransfer, SaveWithoutAScreenCreatesNoFile)
{
    Display().screenAvailable = false;
    EXPECT_EQ(RunWithFakes({"/WRITE"}).status, 1);
    EXPECT_FALSE(fs::exists("ClorsRamp.dat"));
    EXPECT_EQ(Display().releaseDcCalls, 1);
    EXPECT_TRUE(Display().releasedHandleWasAcquired);
}

// The new file reaches the disk before it takes the dump's place, and no
// other run gets hold of the old dump until then. The move itself reaches
// the disk too: MOVEFILE_REPLACE_EXISTING (1) | MOVEFILE_WRITE_THROUGH (8).
TEST_F(DumpTransfer, SaveFlushesTheNewFileAndHoldsTheOldDumpUntilTheMove)
{
    WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(256)));
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    EXPECT_EQ(Files().moves, 1);
    EXPECT_EQ(Files().moveFlags, 0x9u);
    EXPECT_FALSE(Files().unflushedAtMove);
    EXPECT_TRUE(Files().replacedFileLockedAtMove);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
}

// Kelvara's own lock is what must refuse: a holder's lock of either kind
// conflicts with an exclusive one, and two shared ones would not.
class HeldDump : public DumpTransfer, public ::testing::WithParamInterface<int> {};

TEST_P(HeldDump, IsNeitherReplacedNorRead)
{
    WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(256)));
    const HeldFile held("ClorsRamp.dat", GetParam());
    const RunResult save = RunWithFakes({"/WRITE"});
    const RunResult load = RunWithFakes({"/SET"});
    const std::string busy = "(error " + std::to_string(EWOULDBLOCK) + ")\n";
    EXPECT_TRUE(save.output.ends_with("Get Gamma Ramp - ok \r\nCould not create file " + busy)) << save.output;
    EXPECT_TRUE(load.output.ends_with("Could open read file " + busy)) << load.output;
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(load.status, 1);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(LinearRamp(256)));
    EXPECT_EQ(FolderNames(), std::set<std::string>{"ClorsRamp.dat"});
    EXPECT_EQ(Display().setRampCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldDump, ::testing::Values(LOCK_EX, LOCK_SH),
                         [](const auto& info) { return std::string(info.param == LOCK_EX ? "Exclusive" : "Shared"); });

struct FailedSaveCase {
    const char* name;
    std::function<void()> arrange;
    std::string lines;  // what the output says of the file
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }


class FailedSave : public DumpTransfer,
                   public ::testing::WithParamInterface<std::tuple<FailedSaveCase, bool /* an old dump */>> {};

TEST_P(FailedSave, LeavesTheOldDumpByteForByteOrNoFileAndNothingElse)
{
    const auto& [c, oldDump] = GetParam();
    const std::string old = DumpBytes(LinearRamp(256));
    if (oldDump) {
        WriteBytes("ClorsRamp.dat", old);
    }
    c.arrange();
    const RunResult result = RunWithFakes({"/WRITE"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Get Gamma Ramp - ok \r\n" + c.lines), std::string::npos) << result.output;
    if (oldDump) {
        EXPECT_EQ(ReadBytes("ClorsRamp.dat"), old);
        EXPECT_EQ(FolderNames(), std::set<std::string>{"ClorsRamp.dat"});
    } else {
        EXPECT_EQ(FolderNames(), std::set<std::string>{});
    }
    EXPECT_EQ(Files().openFiles, 0);
}

// The listing still follows a failed write.
const std::string kCannotWrite = kWriteError + kListingHeading;

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSave,
    ::testing::Combine(
        ::testing::Values(
            FailedSaveCase{"WriteFails", [] { Files().writeFails = true; }, kCannotWrite},
            FailedSaveCase{"WriteFallsShort", [] { Files().writeLimit = 1000; }, kCannotWrite},
            FailedSaveCase{"FlushFails", [] { Files().flushFails = true; }, kCannotWrite},
            FailedSaveCase{"MoveFails", [] { Files().moveFails = true; }, kCannotWrite},
            FailedSaveCase{"NewFileCannotBeCreated", [] { Files().createNewFails = true; },
                           "Could not create file (error 13)\n"}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OverADump" : "WithoutADump");
    });

struct TempNameCase {
    const char* name;
    std::string dumpFileName;
    bool oldDump;
    std::string pattern;  // the new file's name; FOLDER stands for the test's folder
};

void PrintTo(const TempNameCase& c, std::ostream* os) { *os << c.name; }

class NewFileName : public DumpTransfer, public ::testing::WithParamInterface<TempNameCase> {};

// Beside the dump, so that the move stays on its file system; never the
// dump's name, and recognisable when a killed run leaves it behind.
TEST_P(NewFileName, IsBesideTheDumpAndOurs)
{
    const TempNameCase& c = GetParam();
    fs::create_directory("sub");
    if (c.oldDump) {
        WriteBytes(c.dumpFileName, "old");
    }
    ASSERT_EQ(RunWithFakes({"/WRITE", c.dumpFileName}).status, 0);
    ASSERT_EQ(Files().createdFiles.size(), 1u);
    std::string pattern = c.pattern;
    if (const std::size_t at = pattern.find("FOLDER"); at != std::string::npos) {
        pattern.replace(at, 6, fs::canonical(folder.path()).string());
    }
    EXPECT_TRUE(std::regex_match(Files().createdFiles[0], std::regex(pattern))) << Files().createdFiles[0];
    EXPECT_EQ(ReadBytes(c.dumpFileName), DumpBytes(DistinctRamp()));
}

const std::string kTag = R"(\.kelvara-[0-9a-z]{6}\.tmp)";

INSTANTIATE_TEST_SUITE_P(
    Names, NewFileName,
    ::testing::Values(
        TempNameCase{"NoDump", "ClorsRamp.dat", false, R"(\.ClorsRamp\.dat)" + kTag},
        TempNameCase{"NoDumpInAFolder", "sub/ramp.dat", false, R"(sub/\.ramp\.dat)" + kTag},
        TempNameCase{"OverADump", "ramp.dat", true, R"(FOLDER/\.ramp\.dat)" + kTag},
        TempNameCase{"OverADumpInAFolder", "sub/ramp.dat", true, R"(FOLDER/sub/\.ramp\.dat)" + kTag},
        // 1 + 235 + 19 bytes: the longest name that keeps the dump's name in it.
        TempNameCase{"NameOf235Bytes", std::string(235, 'n'), false, R"(\.n{235})" + kTag},
        TempNameCase{"NameOf236Bytes", std::string(236, 'n'), false, kTag},
        TempNameCase{"NameOf255Bytes", std::string(255, 'n'), true, "FOLDER/" + kTag}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program may have just taken the name drawn for the new file.
TEST_F(DumpTransfer, ANameThatIsTakenIsLeftToItsOwnerAndAnotherIsDrawn)
{
    WriteBytes("ClorsRamp.dat", "old");
    Files().namesTaken = 3;
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    ASSERT_EQ(Files().createdFiles.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(fs::exists(Files().createdFiles[i])) << Files().createdFiles[i];
    }
    EXPECT_EQ(FolderNames().size(), 4u);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
}

class ReplacedDump : public DumpTransfer, public ::testing::WithParamInterface<fs::perms> {
protected:
    void SetUp() override
    {
        DumpTransfer::SetUp();
        previousUmask_ = umask(022);
    }
    void TearDown() override { umask(previousUmask_); }

private:
    mode_t previousUmask_ = 0;
};

// The umask would give 0644: the bits are the old dump's, not the new file's.
TEST_P(ReplacedDump, KeepsItsPermissionBits)
{
    WriteBytes("ClorsRamp.dat", "old");
    fs::permissions("ClorsRamp.dat", GetParam());
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    EXPECT_EQ(fs::status("ClorsRamp.dat").permissions(), GetParam());
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedDump,
                         ::testing::Values(fs::perms::owner_read | fs::perms::owner_write,
                                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::group_write | fs::perms::others_read |
                                               fs::perms::others_write),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << "Mode0" << std::oct << static_cast<int>(info.param);
                             return name.str();
                         });

TEST_F(DumpTransfer, ANewDumpTakesTheUsualBits)
{
    const mode_t previousUmask = umask(027);
    const int status = RunWithFakes({"/WRITE"}).status;
    umask(previousUmask);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fs::status("ClorsRamp.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(Files().attributesSet.empty()) << "no old attributes to keep";
}

struct AttributesCase {
    const char* name;
    std::uint32_t old;   // what Windows gives for the old dump
    std::uint32_t kept;  // what the new one is given
};

void PrintTo(const AttributesCase& c, std::ostream* os) { *os << c.name; }

class ReplacedDumpAttributes : public DumpTransfer, public ::testing::WithParamInterface<AttributesCase> {};

// Wine gives a new file no attributes of its template: the old dump's
// read-only (1), hidden (2) and system (4) are set on the new one after the
// move, with archive (0x20) as on every written file.
TEST_P(ReplacedDumpAttributes, AreSetOnTheNewDumpAfterTheMove)
{
    WriteBytes("ClorsRamp.dat", "old");
    Files().regularFileAttributes = GetParam().old;
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    ASSERT_EQ(Files().attributesSet.size(), 1u);
    EXPECT_EQ(Files().attributesSet[0].fileName, fs::canonical("ClorsRamp.dat").string());
    EXPECT_EQ(Files().attributesSet[0].attributes, GetParam().kept);
    EXPECT_EQ(Files().attributesSet[0].movesBefore, 1);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ReplacedDumpAttributes,
    ::testing::Values(AttributesCase{"Hidden", 0x2, 0x22}, AttributesCase{"ReadOnlyAndSystem", 0x5, 0x25},
                      AttributesCase{"ArchiveAndHidden", 0x22, 0x22}, AttributesCase{"Normal", 0x80, 0x20},
                      // Compressed (0x800) is no attribute that SetFileAttributesW sets.
                      AttributesCase{"CompressedAndHidden", 0x802, 0x22}),
    [](const auto& info) { return std::string(info.param.name); });

// The ramp is saved all the same; standard error says what is missing.
TEST_F(DumpTransfer, ADumpWhoseAttributesCannotBeSetIsSavedAndSaysSo)
{
    WriteBytes("ClorsRamp.dat", "old");
    Files().regularFileAttributes = 0x2;
    Files().setAttributesFails = true;
    const RunResult result = RunWithFakes({"/WRITE"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Get Gamma Ramp - ok \r\nWrite file - OK!\r\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.errors, "kelvara: " + fs::canonical("ClorsRamp.dat").string() +
                       ": the new dump did not take the old one's attributes (error " + std::to_string(EPERM) + ")\n");
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
}

TEST_F(DumpTransfer, ADumpReachedThroughALinkIsReplacedWhereTheLinkLeads)
{
    fs::create_directory("sub");
    WriteBytes("sub/target.dat", "old");
    fs::create_symlink("sub/target.dat", "link.dat");
    ASSERT_EQ(RunWithFakes({"/WRITE", "link.dat"}).status, 0);
    EXPECT_TRUE(fs::is_symlink("link.dat"));
    EXPECT_EQ(fs::read_symlink("link.dat"), "sub/target.dat");
    EXPECT_EQ(ReadBytes("sub/target.dat"), DumpBytes(DistinctRamp()));
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"link.dat", "sub"}));
}

TEST_F(DumpTransfer, ADumpWhoseFinalNameIsNotKnownIsReplacedAtItsName)
{
    WriteBytes("ClorsRamp.dat", "old");
    Files().finalPathFails = true;
    ASSERT_EQ(RunWithFakes({"/WRITE"}).status, 0);
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(DistinctRamp()));
    EXPECT_EQ(FolderNames(), std::set<std::string>{"ClorsRamp.dat"});
}

// Ends a run that waits for a pipe's other end: after a generous deadline
// the test opens both ends itself and closes them again, which lets any open
// of the pipe return, and notes that it had to.
class PipeDeadline {
public:
    explicit PipeDeadline(std::string pipeName)
        : thread_([this, pipeName] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(20), [this] { return runEnded_; })) {
                  passed_ = true;
                  close(open(pipeName.c_str(), O_RDWR | O_NONBLOCK));
              }
          })
    {
    }
    // Whether the run was still going at the deadline; the run has ended.
    bool Passed()
    {
        {
            const std::lock_guard lock(mutex_);
            runEnded_ = true;
        }
        ended_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
        return passed_;
    }
    ~PipeDeadline() { Passed(); }
    PipeDeadline(const PipeDeadline&) = delete;
    PipeDeadline& operator=(const PipeDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool runEnded_ = false;
    bool passed_ = false;
    std::thread thread_;
};

void MakeSocket(const char* name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
}

struct NotRegularCase {
    const char* name;
    std::string fileName;
    std::function<void()> make;
    fs::file_type type;
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public DumpTransfer, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(NotARegularFile, IsRefusedAtOnceBySaveAndByLoad)
{
    const NotRegularCase& c = GetParam();
    if (c.make) {
        c.make();
    }
    for (const char* word : {"/WRITE", "/SET"}) {
        PipeDeadline deadline(c.fileName);
        const RunResult result = RunWithFakes({word, c.fileName});
        EXPECT_FALSE(deadline.Passed()) << word << " waited for the other end of " << c.fileName;
        EXPECT_EQ(result.status, 1) << word;
        const std::string before = word == std::string("/WRITE") ? "Get Gamma Ramp - ok \r\n" : kProfileLine;
        EXPECT_TRUE(result.output.ends_with(before + kNotRegular)) << word << ": " << result.output;
        EXPECT_EQ(result.output.find("GammaRamp Table"), std::string::npos) << word;
        EXPECT_EQ(fs::symlink_status(c.fileName).type(), c.type) << word;
    }
    EXPECT_EQ(Display().setRampCalls, 0);
    EXPECT_EQ(Files().createdFiles.size(), 0u) << "no new file beside it";
    EXPECT_EQ(Files().openFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(
        NotRegularCase{"NamedPipe", "pipe", [] { ASSERT_EQ(mkfifo("pipe", 0666), 0); }, fs::file_type::fifo},
        NotRegularCase{"Device", "/dev/null", nullptr, fs::file_type::character},
        NotRegularCase{"Folder", "folder", [] { fs::create_directory("folder"); }, fs::file_type::directory},
        NotRegularCase{"Socket", "socket", [] { MakeSocket("socket"); }, fs::file_type::socket},
        NotRegularCase{"LinkToAPipe", "link",
                       [] {
                           ASSERT_EQ(mkfifo("pipe", 0666), 0);
                           fs::create_symlink("pipe", "link");
                       },
                       fs::file_type::symlink}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlaneCase {
    const char* name;
    std::function<void(GammaRamp&)> change;
    const char* refusedPlane;  // nullptr: the ramp is applied
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class LoadOfPlanes : public DumpTransfer, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(LoadOfPlanes, RefusesOnlyAPlaneThatIsZeroFromEndToEnd)
{
    const PlaneCase& c = GetParam();
    GammaRamp ramp = LinearRamp(257);
    c.change(ramp);
    WriteBytes("ClorsRamp.dat", DumpBytes(ramp));
    const RunResult result = RunWithFakes({"/SET"});
    if (c.refusedPlane != nullptr) {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.output.ends_with(kProfileLine + "The ramp's " + c.refusedPlane +
                                            " plane is zero from end to end: refused, that colour would go black!\r\n"))
            << result.output;
        EXPECT_EQ(Display().setRampCalls, 0);
        EXPECT_EQ(DumpBytes(Display().deviceRamp), DumpBytes(DistinctRamp()));
    } else {
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(DumpBytes(Display().deviceRamp), DumpBytes(ramp));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planes, LoadOfPlanes,
    ::testing::Values(PlaneCase{"RedZero", [](GammaRamp& r) { r.red.fill(0); }, "red"},
                      PlaneCase{"GreenZero", [](GammaRamp& r) { r.green.fill(0); }, "green"},
                      PlaneCase{"BlueZero", [](GammaRamp& r) { r.blue.fill(0); }, "blue"},
                      PlaneCase{"GreenAndBlueZeroNamesGreen",
                                [](GammaRamp& r) {
                                    r.green.fill(0);
                                    r.blue.fill(0);
                                },
                                "green"},
                      PlaneCase{"RedZeroButItsFirstEntry",
                                [](GammaRamp& r) {
                                    r.red.fill(0);
                                    r.red[0] = 1;
                                },
                                nullptr},
                      PlaneCase{"BlueZeroButItsLastEntry",
                                [](GammaRamp& r) {
                                    r.blue.fill(0);
                                    r.blue[255] = 1;
                                },
                                nullptr},
                      PlaneCase{"AllPlanesDark",
                                [](GammaRamp& r) {
                                    r.red.fill(1);
                                    r.green.fill(1);
                                    r.blue.fill(1);
                                },
                                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class LoadOfWrongSize : public DumpTransfer, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LoadOfWrongSize, LeavesTheScreenAsItWas)
{
    WriteBytes("ClorsRamp.dat", std::string(GetParam(), '\x40'));
    const RunResult result = RunWithFakes({"/SET"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("it must hold exactly 1536 bytes!\r\n"), std::string::npos);
    EXPECT_EQ(result.output.find(" END "), std::string::npos);
    EXPECT_EQ(Display().setRampCalls, 0);
    EXPECT_EQ(DumpBytes(Display().deviceRamp), DumpBytes(DistinctRamp()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadOfWrongSize, ::testing::Values(0, 1000, 1535, 1537, 1 << 20));

}  // namespace
}  // namespace kelvara::fake
