// The dump file's safety end to end: the built kelvara on a real X server
// (Xorg, dummy driver) with real files, a disk that fills up under it, runs
// killed at any moment, names that are no regular files, and links and dumps
// that another user planted in a shared sticky folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/ServerGamma.h"
#include "support/KelvaraRun.h"
#include "support/Transcript.h"

namespace kelvara::files {
namespace {

namespace fs = std::filesystem;
using support::DistinctRamp;
using support::DumpBytes;
using support::LinearRamp;
using support::ReadBytes;
using support::TempFolder;
using support::WriteBytes;
using support::RunKelvara;
using support::StartKelvara;
using support::RunResult;

using support::kEnd;
using support::kGotRamp;
using support::kNotRegular;
using support::X11Head;
using support::ExpectedListing;
using support::kWriteError;
using support::kWriteLines;

// A save goes from one of these to the other: the dump holds one, the screen the other.
const GammaRamp kRampA = DistinctRamp();
const GammaRamp kRampB = LinearRamp(200);

const GammaRamp& OtherRamp(const GammaRamp& ramp) { return DumpBytes(ramp) == DumpBytes(kRampA) ? kRampB : kRampA; }

// The names in `folder`, but `ignored`.
std::vector<std::string> NamesIn(const fs::path& folder, const std::string& ignored = "")
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != ignored) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a killed save may leave beside the dump "ramp.dat".
bool IsOurNewFile(const std::string& name)
{
    return std::regex_match(name, std::regex(R"(\.ramp\.dat\.kelvara-[0-9a-z]{6}\.tmp)"));
}

// Whether the file holds exactly the dump of `ramp`; says briefly what it holds otherwise.
::testing::AssertionResult HoldsDumpOf(const std::string& fileName, const GammaRamp& ramp)
{
    const std::string bytes = ReadBytes(fileName);
    if (bytes == DumpBytes(ramp)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << fileName << " holds " << bytes.size() << " bytes, not the dump expected";
}

class RealDisplay : public ::testing::Test {
protected:
    TempFolder folder;
};

// A kill lands anywhere in a save, also between the new file and the move:
// the dump is then the old one or the new one, never a short or empty one,
// and what is left beside it is recognisably ours.
TEST_F(RealDisplay, SavesKilledAtAnyMomentLeaveTheOldDumpOrTheNewOne)
{
    GammaRamp held = kRampA;
    WriteBytes("ramp.dat", DumpBytes(held));
    support::SetServerRamp(kRampB);
    // The kills fall over the whole length of a save, as it is on this machine.
    auto longest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(StartKelvara({"/WRITE", "scratch.dat"})->Finish(std::chrono::seconds(30)).status, 0);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    fs::remove("scratch.dat");
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayInMicroseconds(
        0, std::chrono::duration_cast<std::chrono::microseconds>(longest).count() * 5 / 4);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};

    int replaced = 0;
    int leftBehind = 0;
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i) {
        const GammaRamp& screen = OtherRamp(held);
        support::SetServerRamp(screen);
        {
            const std::unique_ptr<support::Process> run = StartKelvara({"/WRITE", "ramp.dat"});
            std::this_thread::sleep_for(std::chrono::microseconds(delayInMicroseconds(random)));
            run->Signal(signals[i % 3]);
            ASSERT_FALSE(run->Finish(std::chrono::seconds(30)).hung) << "run " << i << " did not end";
        }
        if (HoldsDumpOf("ramp.dat", screen)) {
            held = screen;
            ++replaced;
        } else {
            ASSERT_TRUE(HoldsDumpOf("ramp.dat", held)) << "after run " << i << " (seed " << seed << ")";
        }
        for (const std::string& name : NamesIn(".", "ramp.dat")) {
            ASSERT_TRUE(IsOurNewFile(name)) << "run " << i << " left " << name;
            fs::remove(name);
            ++leftBehind;
        }
    }
    std::cout << kRuns << " killed saves (seed " << seed << "): " << replaced << " replaced the dump, "
              << kRuns - replaced << " kept the old one, " << leftBehind << " left their new file behind\n";
}

// Another run's hold on the dump: an open file description with a lock of the given kind.
class HeldFile {
public:
    HeldFile(const std::string& name, int lock) : fd_(open(name.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0 || flock(fd_, lock | LOCK_NB) != 0) {
            throw std::runtime_error("cannot lock " + name);
        }
    }
    ~HeldFile() { close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

class HeldDump : public RealDisplay, public ::testing::WithParamInterface<int> {};

// A holder's shared lock blocks as well as an exclusive one: kelvara's own
// lock must be exclusive.
TEST_P(HeldDump, BlocksSaveAndLoadAndStaysAsItWas)
{
    WriteBytes("ramp.dat", DumpBytes(kRampA));
    support::SetServerRamp(kRampB);
    const HeldFile held("ramp.dat", GetParam());
    const std::string busy = "(error " + std::to_string(EWOULDBLOCK) + ")\n";

    const RunResult save = RunKelvara({"/WRITE", "ramp.dat"});
    const RunResult load = RunKelvara({"/SET", "ramp.dat"});

    EXPECT_EQ(save.out, X11Head("/WRITE", "ramp.dat") + kGotRamp + "Could not create file " + busy);
    EXPECT_EQ(load.out, X11Head("/SET", "ramp.dat") + "Could open read file " + busy);
    EXPECT_EQ(save.err, support::FileCause("ramp.dat", support::kHeld));
    EXPECT_EQ(load.err, support::FileCause("ramp.dat", support::kHeld));
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(load.status, 1);
    EXPECT_TRUE(HoldsDumpOf("ramp.dat", kRampA));
    EXPECT_EQ(NamesIn("."), std::vector<std::string>{"ramp.dat"});
    EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampB)) << "the screen's ramp, listed";
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldDump, ::testing::Values(LOCK_EX, LOCK_SH),
                         [](const auto& info) { return std::string(info.param == LOCK_EX ? "Exclusive" : "Shared"); });

TEST_F(RealDisplay, ADumpThroughALinkIsReplacedWhereTheLinkLeadsAndKeepsItsBits)
{
    fs::create_directory("sub");
    WriteBytes("sub/target.dat", DumpBytes(kRampA));
    fs::permissions("sub/target.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("sub/target.dat", "link.dat");
    support::SetServerRamp(kRampB);

    const RunResult run = RunKelvara({"/WRITE", "link.dat"});

    EXPECT_EQ(run.out, X11Head("/WRITE", "link.dat") + kGotRamp + "Write file - OK!\r\n" + ExpectedListing(kRampB) + kEnd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::read_symlink("link.dat"), "sub/target.dat");
    EXPECT_TRUE(HoldsDumpOf("sub/target.dat", kRampB));
    EXPECT_EQ(fs::status("sub/target.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(NamesIn("sub"), std::vector<std::string>{"target.dat"});
}

TEST_F(RealDisplay, ALoadOfAZeroPlaneIsRefusedAndTheScreenKeepsItsRamp)
{
    GammaRamp ramp = kRampB;
    ramp.blue.fill(0);
    WriteBytes("ramp.dat", DumpBytes(ramp));
    support::SetServerRamp(kRampA);

    const RunResult run = RunKelvara({"/SET", "ramp.dat"});

    EXPECT_EQ(run.out, X11Head("/SET", "ramp.dat") +
                           "The ramp's blue plane is zero from end to end: refused, that colour would go black!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampA)) << "the screen's ramp, listed";
}

struct NotRegularCase {
    const char* name;
    std::string fileName;
    void (*make)();
    std::vector<std::string> names;  // what the folder holds
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public RealDisplay, public ::testing::WithParamInterface<NotRegularCase> {};

// A pipe with no writer would hold an open that waits for one forever.
TEST_P(NotARegularFile, IsRefusedAtOnceBySaveAndByLoad)
{
    const NotRegularCase& c = GetParam();
    if (c.make != nullptr) {
        c.make();
    }
    support::SetServerRamp(kRampA);
    for (const std::string word : {"/WRITE", "/SET"}) {
        const RunResult run = StartKelvara({word, c.fileName})->Finish(std::chrono::seconds(30));
        ASSERT_FALSE(run.hung) << word << " " << c.fileName << " still ran after 30 seconds";
        EXPECT_EQ(run.status, 1) << word;
        EXPECT_EQ(run.out, X11Head(word, c.fileName) + (word == "/WRITE" ? kGotRamp : "") + kNotRegular);
        EXPECT_EQ(run.err, "") << word;
    }
    EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampA)) << "the screen's ramp, listed";
    EXPECT_EQ(NamesIn("."), c.names) << "nothing new beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(NotRegularCase{"NamedPipe", "pipe", [] { ASSERT_EQ(mkfifo("pipe", 0666), 0); }, {"pipe"}},
                      NotRegularCase{"Device", "/dev/null", nullptr, {}},
                      NotRegularCase{"Folder", "folder", [] { fs::create_directory("folder"); }, {"folder"}}),
    [](const auto& info) { return std::string(info.param.name); });

// fs.protected_symlinks is 0 on these machines, so the kernel lets a run
// follow any link; kelvara keeps the kernel's rules itself. The other users
// are bare numbers: a child drops to one of them to make its entries. Root
// makes the folders; dropping to another user needs root.
constexpr uid_t kIntruder = 65534;
constexpr uid_t kFolderOwner = 65533;

// Runs `make` in a child that has become `user`; true when it succeeded there.
bool AsUser(uid_t user, const std::function<bool()>& make)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                             setresuid(user, user, user) == 0;
        _exit(dropped && make() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void LinkAs(uid_t user, const char* target, const char* name)
{
    ASSERT_TRUE(AsUser(user, [&] { return symlink(target, name) == 0; })) << name << " as user " << user;
}

void DumpAs(uid_t user, const char* name, const GammaRamp& ramp)
{
    const std::string bytes = DumpBytes(ramp);
    ASSERT_TRUE(AsUser(user, [&] {
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        return close(fd) == 0 && written;
    })) << name << " as user " << user;
}

const std::string kRefusedLink =
    ": a link in a sticky folder that others may write to, and neither yours nor the folder owner's: not followed\n";
const std::string kRefusedFile = ": a file in a sticky folder that others may write to, and neither yours nor the "
                                 "folder owner's: not opened for writing\n";
const std::string kRefusedHardLink = ": a file with more than one hard link, in a sticky folder that others may "
                                     "write to: not opened, as another user may have linked any file there\n";
const std::string kRefusedName = ": a name in a sticky folder that others may write to, and neither yours nor the "
                                 "folder owner's: not replaced\n";

// Where fs.protected_hardlinks is 0 another user links any file, root's
// included, into a folder of theirs; here it is 1, so root makes the very
// same entry for them.
void HardLink(const char* target, const char* name)
{
    ASSERT_EQ(link(target, name), 0) << name;
}

const std::string kShared = "shared/ClorsRamp.dat";

struct SharedFolderCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    std::function<void()> plant;  // the entries in "shared", made in the test's folder
    std::string target;           // the file that the dump's name leads to; empty: none
    std::string saveRefusal;      // the line on standard error; empty: the save goes ahead
    std::string loadRefusal;      // likewise for the load
    std::string fileName = kShared;
};

void PrintTo(const SharedFolderCase& c, std::ostream* os) { *os << c.name; }

// The dump's name is "shared/ClorsRamp.dat"; root's own file "secret.dat"
// stands beside the folder.
class SharedFolder : public RealDisplay, public ::testing::WithParamInterface<SharedFolderCase> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "not run: making the entries of other users needs root";
        }
        const SharedFolderCase& c = GetParam();
        ASSERT_EQ(chmod(".", 0711), 0) << "the other users reach the folder";
        ASSERT_EQ(mkdir("shared", 0700), 0);
        ASSERT_EQ(chown("shared", c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod("shared", c.folderMode), 0);
        WriteBytes("secret.dat", DumpBytes(kRampA));
        ASSERT_EQ(chmod("secret.dat", 0600), 0);
        c.plant();
    }
};

// A refusal prints the line that a refused open always printed, touches
// nothing and says why on standard error; anything else saves and loads.
TEST_P(SharedFolder, FollowsAndWritesOnlyWhatTheKernelsProtectionWouldLetRoot)
{
    const SharedFolderCase& c = GetParam();
    const std::vector<std::string> sharedNames = NamesIn("shared");
    const fs::path linkTarget = fs::is_symlink(kShared) ? fs::read_symlink(kShared) : fs::path();

    support::SetServerRamp(kRampB);
    const RunResult load = RunKelvara({"/SET", c.fileName});
    if (c.loadRefusal.empty()) {
        EXPECT_EQ(load.out, X11Head("/SET", c.fileName) + support::kSetLines + ExpectedListing(kRampA) + kEnd);
        EXPECT_EQ(load.status, 0);
        EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampA)) << "the screen's ramp, listed";
    } else {
        EXPECT_EQ(load.out, X11Head("/SET", c.fileName) + "Could open read file (error 13)\n");
        EXPECT_EQ(load.status, 1);
        EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampB)) << "the screen's ramp, listed";
    }
    EXPECT_EQ(load.err, c.loadRefusal);

    support::SetServerRamp(kRampB);
    const RunResult save = RunKelvara({"/WRITE", c.fileName});
    if (c.saveRefusal.empty()) {
        EXPECT_EQ(save.out,
                  X11Head("/WRITE", c.fileName) + kGotRamp + "Write file - OK!\r\n" + ExpectedListing(kRampB) + kEnd);
        EXPECT_EQ(save.status, 0);
        EXPECT_TRUE(HoldsDumpOf(c.target, kRampB));
    } else {
        EXPECT_EQ(save.out, X11Head("/WRITE", c.fileName) + kGotRamp + "Could not create file (error 13)\n");
        EXPECT_EQ(save.status, 1);
        EXPECT_TRUE(c.target.empty() || HoldsDumpOf(c.target, kRampA));
    }
    EXPECT_EQ(save.err, c.saveRefusal);

    EXPECT_EQ(NamesIn("shared"), sharedNames);
    EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"secret.dat", "shared"}));
    EXPECT_EQ(fs::is_symlink(kShared) ? fs::read_symlink(kShared) : fs::path(), linkTarget);
    EXPECT_EQ(fs::status("secret.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SharedFolder,
    ::testing::Values(
        SharedFolderCase{"AnotherUsersLinkIsNotFollowed", 01777, 0,
                         [] { LinkAs(kIntruder, "../secret.dat", "shared/ClorsRamp.dat"); }, "secret.dat",
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink,
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink},
        SharedFolderCase{"ALinkOfRootsOwnIsFollowed", 01777, kFolderOwner,
                         [] { LinkAs(0, "../secret.dat", "shared/ClorsRamp.dat"); }, "secret.dat", "", ""},
        SharedFolderCase{"TheFolderOwnersLinkIsFollowed", 01777, kFolderOwner,
                         [] { LinkAs(kFolderOwner, "../secret.dat", "shared/ClorsRamp.dat"); }, "secret.dat", "",
                         ""},
        SharedFolderCase{"AnotherUsersLinkInAFolderThatIsNotStickyIsFollowed", 0777, 0,
                         [] { LinkAs(kIntruder, "../secret.dat", "shared/ClorsRamp.dat"); }, "secret.dat", "", ""},
        SharedFolderCase{"AChainThroughAnotherUsersLinkIsNotFollowed", 01777, 0,
                         [] {
                             LinkAs(0, "next.dat", "shared/ClorsRamp.dat");
                             LinkAs(kIntruder, "../secret.dat", "shared/next.dat");
                         },
                         "secret.dat", "kelvara: shared/next.dat" + kRefusedLink,
                         "kelvara: shared/next.dat" + kRefusedLink},
        SharedFolderCase{"AnotherUsersDumpIsReadButNotReplaced", 01777, 0,
                         [] { DumpAs(kIntruder, "shared/ClorsRamp.dat", kRampA); }, "shared/ClorsRamp.dat",
                         "kelvara: shared/ClorsRamp.dat" + kRefusedFile, ""},
        // The kernel refuses such a link whether or not it leads to a file;
        // replacing it would replace a name of another user's.
        SharedFolderCase{"AnotherUsersLinkThatLeadsNowhereIsNeitherFollowedNorReplaced", 01777, 0,
                         [] { LinkAs(kIntruder, "../nothing.dat", "shared/ClorsRamp.dat"); }, "",
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink,
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink},
        // Looked at, it would say what it leads to (a folder).
        SharedFolderCase{"AnotherUsersLinkToAFolderIsRefusedAsALink", 01777, 0,
                         [] { LinkAs(kIntruder, "..", "shared/ClorsRamp.dat"); }, "",
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink,
                         "kelvara: shared/ClorsRamp.dat" + kRefusedLink},
        // A link planted as a folder of the name: the rule holds for every
        // link on the way, not for the last name alone.
        SharedFolderCase{"AnotherUsersLinkAsAFolderIsNotFollowed", 01777, 0,
                         [] { LinkAs(kIntruder, "..", "shared/sub"); }, "secret.dat",
                         "kelvara: shared/sub" + kRefusedLink, "kelvara: shared/sub" + kRefusedLink,
                         "shared/sub/secret.dat"},
        SharedFolderCase{"ALinkOfRootsOwnThroughAnotherUsersLinkAsAFolderIsNotFollowed", 01777, 0,
                         [] {
                             LinkAs(0, "sub/secret.dat", "shared/ClorsRamp.dat");
                             LinkAs(kIntruder, "..", "shared/sub");
                         },
                         "secret.dat", "kelvara: shared/sub" + kRefusedLink, "kelvara: shared/sub" + kRefusedLink},
        SharedFolderCase{"ALinkOfRootsOwnAsAFolderIsFollowed", 01777, kFolderOwner,
                         [] { LinkAs(0, "..", "shared/sub"); }, "secret.dat", "", "", "shared/sub/secret.dat"},
        SharedFolderCase{"ALinkOfRootsOwnAsAFolderLeadingFromTheRootIsFollowed", 01777, 0,
                         [] { LinkAs(0, fs::current_path().c_str(), "shared/sub"); }, "secret.dat", "", "",
                         "shared/sub/secret.dat"},
        SharedFolderCase{"AnotherUsersLinkAsAFolderInAFolderThatIsNotStickyIsFollowed", 0777, 0,
                         [] { LinkAs(kIntruder, "..", "shared/sub"); }, "secret.dat", "", "",
                         "shared/sub/secret.dat"},
        // A hard link of root's own file that only root may read: listed by
        // a load, it would show another user that file's bytes.
        SharedFolderCase{"AHardLinkOfRootsOwnFileIsNeitherReadNorReplaced", 01777, 0,
                         [] { HardLink("secret.dat", "shared/ClorsRamp.dat"); }, "secret.dat",
                         "kelvara: shared/ClorsRamp.dat" + kRefusedHardLink,
                         "kelvara: shared/ClorsRamp.dat" + kRefusedHardLink},
        SharedFolderCase{"AHardLinkOfAnotherUsersFileIsNeitherReadNorReplaced", 01777, 0,
                         [] {
                             DumpAs(kIntruder, "shared/theirs.dat", kRampA);
                             ASSERT_TRUE(AsUser(kIntruder, [] { return link("shared/theirs.dat", kShared.c_str()) == 0; }));
                         },
                         "shared/ClorsRamp.dat", "kelvara: shared/ClorsRamp.dat" + kRefusedHardLink,
                         "kelvara: shared/ClorsRamp.dat" + kRefusedHardLink},
        // Replaced by name: the other link keeps the old bytes.
        SharedFolderCase{"AHardLinkInAFolderThatIsNotStickyIsReadAndReplaced", 0777, 0,
                         [] { HardLink("secret.dat", "shared/ClorsRamp.dat"); }, "shared/ClorsRamp.dat", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class HardLinkedDump : public RealDisplay, public ::testing::WithParamInterface<const char*> {};

// Every command that reads a dump: none shows the bytes of root's own file
// that another user linked into the shared folder.
TEST_P(HardLinkedDump, IsReadByNoCommand)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run: linking root's file needs root";
    }
    ASSERT_EQ(mkdir("shared", 01777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    WriteBytes("secret.dat", DumpBytes(kRampA));
    ASSERT_EQ(chmod("secret.dat", 0600), 0);
    HardLink("secret.dat", kShared.c_str());
    support::SetServerRamp(kRampB);

    const RunResult run = RunKelvara({GetParam(), kShared});

    EXPECT_EQ(run.out, X11Head(GetParam(), kShared) + "Could open read file (error 13)\n");
    EXPECT_EQ(run.err, "kelvara: " + kShared + kRefusedHardLink);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampB)) << "the screen's ramp, listed";
}

INSTANTIATE_TEST_SUITE_P(Readers, HardLinkedDump, ::testing::Values("/SET", "/CHECK", "/KEEP"),
                         [](const auto& info) { return std::string(info.param + 1); });

struct ModeCase {
    const char* name;
    mode_t old;
    mode_t kept;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReplacedDumpMode : public RealDisplay, public ::testing::WithParamInterface<ModeCase> {};

// The old dump may be a program that another user linked in its place: the
// new one, which holds bytes of the screen, is nobody's program to run as
// its owner. The owner and the permission bits are kept.
TEST_P(ReplacedDumpMode, KeepsThePermissionBitsButNoSetuidSetgidOrSticky)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run: giving a file to another user needs root";
    }
    WriteBytes("ramp.dat", DumpBytes(kRampA));
    ASSERT_EQ(chown("ramp.dat", kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(chmod("ramp.dat", GetParam().old), 0);
    support::SetServerRamp(kRampB);

    const RunResult run = RunKelvara({"/WRITE", "ramp.dat"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HoldsDumpOf("ramp.dat", kRampB));
    struct stat replaced {};
    ASSERT_EQ(stat("ramp.dat", &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, GetParam().kept) << std::oct << (replaced.st_mode & 07777);
    EXPECT_EQ(replaced.st_uid, kFolderOwner);
    EXPECT_EQ(replaced.st_gid, kFolderOwner);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedDumpMode,
                         ::testing::Values(ModeCase{"Setuid", 04755, 0755}, ModeCase{"Setgid", 02750, 0750},
                                           ModeCase{"Sticky", 01644, 0644}, ModeCase{"AllThree", 07775, 0775}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwapCase {
    const char* name;
    std::string word;
    std::string fileName;
    std::function<void()> plant;  // in "shared", beside root's "secret.dat"
    std::string on;               // the call before which the swap lands: "open" or "move"
    std::string when;             // the last component of the name it opens or moves to
    std::string from;             // what takes the place of
    std::string to;
    std::string output;           // after the lines before the transfer
    std::string errors;
    int status;
    std::function<void()> check;  // what the folders hold afterwards
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

// Another user swaps a name between the run's look at it and its open or
// move: the run decides on what it opened, and replaces only in the folder it
// checked. Each case checks that the swap happened.
class SwappedName : public RealDisplay, public ::testing::WithParamInterface<SwapCase> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "not run: making the entries of other users needs root";
        }
        ASSERT_EQ(chmod(".", 0711), 0) << "the other users reach the folder";
        ASSERT_EQ(mkdir("shared", 01777), 0);
        ASSERT_EQ(chmod("shared", 01777), 0);
        WriteBytes("secret.dat", DumpBytes(kRampA));
        ASSERT_EQ(chmod("secret.dat", 0600), 0);
        GetParam().plant();
    }
};

TEST_P(SwappedName, IsNeitherFollowedNorReplaced)
{
    const SwapCase& c = GetParam();
    const std::string here = fs::current_path().string() + "/";
    std::string sanitizerOptions = "verify_asan_link_order=0";
    if (const char* given = std::getenv("ASAN_OPTIONS")) {
        sanitizerOptions = std::string(given) + ":" + sanitizerOptions;
    }
    support::SetServerRamp(kRampB);
    support::Process run({"env", std::string("LD_PRELOAD=") + KELVARA_SWAP_ON_OPEN, "ASAN_OPTIONS=" + sanitizerOptions,
                          "KELVARA_SWAP_ON=" + c.on, "KELVARA_SWAP_WHEN=" + c.when,
                          "KELVARA_SWAP_FROM=" + here + c.from, "KELVARA_SWAP_TO=" + here + c.to, KELVARA_BINARY,
                          c.word, c.fileName},
                         support::OwnDisplay());
    const RunResult result = run.Finish();

    EXPECT_EQ(result.out, X11Head(c.word, c.fileName) + c.output);
    EXPECT_EQ(result.err, c.errors);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(HoldsDumpOf("secret.dat", kRampA));
    EXPECT_EQ(fs::status("secret.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    if (c.word == "/SET") {
        EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampB)) << "the screen's ramp, listed";
    }
    c.check();
}

// Root's dump, and another user's name ready to take its place.
void RootsDumpAndALinkOfTheIntruders()
{
    WriteBytes(kShared, DumpBytes(kRampA));
    LinkAs(kIntruder, "../secret.dat", "shared/.planted");
}

// The link took the dump's place, and the dump is where the link was.
void LinkSwappedIn()
{
    EXPECT_EQ(fs::read_symlink(kShared), "../secret.dat");
    EXPECT_TRUE(HoldsDumpOf("shared/.planted", kRampA));
    EXPECT_EQ(NamesIn("shared"), (std::vector<std::string>{".planted", "ClorsRamp.dat"}));
}

// The other user's dump took the free name and is as they made it.
void TheirDumpSwappedIn()
{
    struct stat theirs {};
    ASSERT_EQ(lstat(kShared.c_str(), &theirs), 0);
    EXPECT_EQ(theirs.st_uid, kIntruder);
    EXPECT_TRUE(HoldsDumpOf(kShared, kRampA));
    EXPECT_EQ(NamesIn("shared"), std::vector<std::string>{"ClorsRamp.dat"});
}

const std::string kNotCreated = "Could not create file (error 13)\n";

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedName,
    ::testing::Values(
        // The open's O_NOFOLLOW: without it the run would open secret.dat.
        SwapCase{"ALinkPutInPlaceOfTheDumpRightBeforeASavesOpen", "/WRITE", kShared, RootsDumpAndALinkOfTheIntruders,
                 "open", "ClorsRamp.dat", "shared/.planted", kShared, kGotRamp + kNotCreated,
                 "kelvara: shared/ClorsRamp.dat" + kRefusedLink, 1, LinkSwappedIn},
        SwapCase{"ALinkPutInPlaceOfTheDumpRightBeforeALoadsOpen", "/SET", kShared, RootsDumpAndALinkOfTheIntruders,
                 "open", "ClorsRamp.dat", "shared/.planted", kShared, "Could open read file (error 13)\n",
                 "kelvara: shared/ClorsRamp.dat" + kRefusedLink, 1, LinkSwappedIn},
        // The name was free when looked at: the refused open is no missing dump.
        SwapCase{"AnotherUsersDumpPutUnderAFreeNameRightBeforeTheOpen", "/WRITE", kShared,
                 [] { DumpAs(kIntruder, "shared/.planted", kRampA); }, "open", "ClorsRamp.dat", "shared/.planted",
                 kShared, kGotRamp + kNotCreated, "kelvara: shared/ClorsRamp.dat" + kRefusedFile, 1,
                 TheirDumpSwappedIn},
        // The name was still free at the open: the move must not take it now.
        SwapCase{"AnotherUsersDumpPutUnderAFreeNameRightBeforeTheMove", "/WRITE", kShared,
                 [] { DumpAs(kIntruder, "shared/.planted", kRampA); }, "move", "ClorsRamp.dat", "shared/.planted",
                 kShared, kGotRamp + kWriteError + ExpectedListing(kRampB) + kEnd,
                 "kelvara: shared/ClorsRamp.dat" + kRefusedName, 1, TheirDumpSwappedIn},
        // The dump lies in another user's own folder, which they swap for a
        // link to root's folder once the run has checked it: the new file and
        // the move stay in the folder checked.
        SwapCase{"AFolderSwappedForALinkRightBeforeTheNewFileIsMade", "/WRITE", "shared/sub/secret.dat",
                 [] {
                     ASSERT_TRUE(AsUser(kIntruder, [] { return mkdir("shared/sub", 0777) == 0; }));
                     WriteBytes("shared/sub/secret.dat", DumpBytes(kRampA));
                     LinkAs(kIntruder, "..", "shared/.planted");
                 },
                 "open", ".secret.dat.kelvara-*.tmp", "shared/.planted", "shared/sub", kWriteLines + ExpectedListing(kRampB) + kEnd, "",
                 0,
                 [] {
                     EXPECT_EQ(fs::read_symlink("shared/sub"), "..");
                     EXPECT_TRUE(HoldsDumpOf("shared/.planted/secret.dat", kRampB));
                     EXPECT_EQ(NamesIn("shared/.planted"), std::vector<std::string>{"secret.dat"});
                     EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"secret.dat", "shared"}));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string word;
    std::string fileName;
    std::string output;  // after the lines before the transfer
    std::string errors;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Root is refused nothing: these runs are another user's, who may read and
// enter the test's folder and nothing in it that is root's alone.
class NoPermission : public RealDisplay, public ::testing::WithParamInterface<RefusedCase> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "not run: running kelvara as another user needs root";
        }
        // Some sandboxes keep the system's libraries from users other than root.
        support::Process probe({"setpriv", "--reuid=" + std::to_string(kIntruder), "--regid=" + std::to_string(kIntruder),
                            "--clear-groups", KELVARA_BINARY, "/VERSION"},
                           std::nullopt);
        if (const RunResult probed = probe.Finish(); probed.status != 0) {
            GTEST_SKIP() << "not run: kelvara cannot run as another user here: " << probed.err;
        }
        ASSERT_EQ(chmod(".", 0755), 0);
        ASSERT_EQ(mkdir("readonly", 0755), 0);
        ASSERT_EQ(mkdir("open", 0777), 0);
        ASSERT_EQ(mkdir("closed", 0700), 0);
        for (const char* name : {"open/ramp.dat", "open/secret.dat", "closed/ramp.dat"}) {
            WriteBytes(name, DumpBytes(kRampA));
        }
        ASSERT_EQ(chmod("open/ramp.dat", 0644), 0);
        ASSERT_EQ(chmod("open/secret.dat", 0600), 0);
    }
};

TEST_P(NoPermission, SaysWhoseAndTouchesNothing)
{
    const RefusedCase& c = GetParam();
    support::SetServerRamp(kRampB);
    support::Process run({"setpriv", "--reuid=" + std::to_string(kIntruder), "--regid=" + std::to_string(kIntruder),
                      "--clear-groups", KELVARA_BINARY, c.word, c.fileName},
                     support::OwnDisplay());
    const RunResult result = run.Finish();
    EXPECT_EQ(result.out, X11Head(c.word, c.fileName) + c.output);
    EXPECT_EQ(result.err, c.errors);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(NamesIn("readonly"), std::vector<std::string>{});
    EXPECT_TRUE(HoldsDumpOf("open/ramp.dat", kRampA));
    EXPECT_EQ(ExpectedListing(support::ReadServerRamp()), ExpectedListing(kRampB)) << "the screen's ramp, listed";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, NoPermission,
    ::testing::Values(RefusedCase{"SaveInAFolderThatMayNotBeWritten", "/WRITE", "readonly/ramp.dat",
                                  kGotRamp + "Could not create file (error 13)\n",
                                  support::FileCause("readonly/ramp.dat", support::NoNewFileIn("the folder 'readonly'"))},
                      RefusedCase{"SaveOverADumpThatMayNotBeWritten", "/WRITE", "open/ramp.dat",
                                  kGotRamp + "Could not create file (error 13)\n",
                                  support::FileCause("open/ramp.dat", support::kNoWriting)},
                      RefusedCase{"LoadOfAFileThatMayNotBeRead", "/SET", "open/secret.dat",
                                  "Could open read file (error 13)\n",
                                  support::FileCause("open/secret.dat", support::kNoReading)},
                      RefusedCase{"LoadThroughAFolderThatMayNotBeEntered", "/SET", "closed/ramp.dat",
                                  "Could open read file (error 13)\n",
                                  support::FileCause("closed/ramp.dat", support::NoWayThrough("the folder 'closed'"))},
                      // The folder is named by its separator alone, not as ''.
                      RefusedCase{"SaveInTheRootFolder", "/WRITE", "/x.dat", kGotRamp + "Could not create file (error 13)\n",
                                  support::FileCause("/x.dat", support::NoNewFileIn("the folder '/'"))}),
    [](const auto& info) { return std::string(info.param.name); });

// A tmpfs of 256 KiB of the test's own, in a mount namespace of its own, so
// that the mount ends with the test however the test ends. Mounting needs
// root; a test that cannot mount says why and is skipped.
class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "not run: mounting a tmpfs needs root";
        }
        fs::create_directory(disk_);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("kelvara-test", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=256k,mode=0755") !=
                0) {
            GTEST_SKIP() << "not run: cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        }
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_) {
            umount2(disk_.c_str(), MNT_DETACH);
        }
    }

    TempFolder folder;
    const fs::path disk_ = folder.path() / "disk";
    bool mounted_ = false;
};

// Writes to `fileName` until the disk has no byte more.
void FillUp(const fs::path& fileName)
{
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    static const char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    while (write(fd, block, 1) > 0) {
    }
    close(fd);
}

// Another process that fills the disk again and again: it writes until no
// byte more fits, keeps the disk full a moment, frees it and starts over. It
// ends with the test, also when the test is killed.
class DiskFiller {
public:
    explicit DiskFiller(const fs::path& fileName) : parent_(getpid()), pid_(fork())
    {
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent_) {
                _exit(0);
            }
            for (;;) {
                FillUp(fileName);
                usleep(2000);
                unlink(fileName.c_str());
                usleep(500);
            }
        }
    }
    ~DiskFiller()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;

private:
    pid_t parent_;
    pid_t pid_;
};

// A read-only file system: the save says so, as the error number alone does not.
TEST_F(SmallDisk, SaveOnAReadOnlyFileSystemSaysSo)
{
    ASSERT_EQ(mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    nullptr),
              0)
        << std::strerror(errno);
    const std::string dumpName = (disk_ / "ramp.dat").string();
    const RunResult run = RunKelvara({"/WRITE", dumpName});
    EXPECT_NE(run.out.find(kGotRamp + "Could not create file (error 30)\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, support::FileCause(dumpName, "the file system is read-only"));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(dumpName));
}

TEST_F(SmallDisk, SavesOverAGoodDumpWhileAnotherProcessFillsTheDiskKeepTheDumpWhole)
{
    const std::string dumpName = (disk_ / "ramp.dat").string();
    GammaRamp held = kRampA;
    WriteBytes(dumpName, DumpBytes(held));
    int failed = 0;
    constexpr int kSaves = 40;
    {
        const DiskFiller filler(disk_ / "filler");
        for (int i = 0; i < kSaves; ++i) {
            const GammaRamp& screen = OtherRamp(held);
            support::SetServerRamp(screen);
            const RunResult run = RunKelvara({"/WRITE", dumpName});
            if (run.status == 0) {
                EXPECT_TRUE(HoldsDumpOf(dumpName, screen)) << "save " << i;
                held = screen;
            } else {
                ++failed;
                EXPECT_TRUE(HoldsDumpOf(dumpName, held)) << "save " << i;
                EXPECT_NE(run.out.find(kGotRamp + "Error write to file!\r\n"), std::string::npos) << run.out;
                EXPECT_EQ(run.err, support::FileCause(dumpName, support::kFull)) << "save " << i;
            }
            EXPECT_EQ(NamesIn(disk_, "filler"), std::vector<std::string>{"ramp.dat"}) << "save " << i;
        }
    }
    std::cout << failed << " of " << kSaves << " saves met a full disk\n";
}

TEST_F(SmallDisk, ASaveOntoAFullDiskKeepsTheOldDumpOrMakesNone)
{
    const std::string dumpName = (disk_ / "ramp.dat").string();
    const std::string newName = (disk_ / "new.dat").string();
    WriteBytes(dumpName, DumpBytes(kRampA));
    FillUp(disk_ / "filler");
    support::SetServerRamp(kRampB);

    const RunResult over = RunKelvara({"/WRITE", dumpName});
    const RunResult fresh = RunKelvara({"/WRITE", newName});

    const std::string failedWrite = kGotRamp + "Error write to file!\r\n" + ExpectedListing(kRampB) + kEnd;
    EXPECT_EQ(over.out, X11Head("/WRITE", dumpName) + failedWrite);
    EXPECT_EQ(fresh.out, X11Head("/WRITE", newName) + failedWrite);
    EXPECT_EQ(over.err, support::FileCause(dumpName, support::kFull));
    EXPECT_EQ(fresh.err, support::FileCause(newName, support::kFull));
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_TRUE(HoldsDumpOf(dumpName, kRampA));
    EXPECT_EQ(NamesIn(disk_), (std::vector<std::string>{"filler", "ramp.dat"}));
}

}  // namespace
}  // namespace kelvara::files
