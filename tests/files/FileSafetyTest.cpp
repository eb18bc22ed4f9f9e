// The dump file's safety end to end: the built kelvara on a real X server
// (Xorg, dummy driver) with real files, a disk that fills up under it, runs
// killed at any moment, and names that are no regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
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
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake/TempFolder.h"
#include "fake/TestRamps.h"
#include "x11/ServerGamma.h"
#include "files/StartedRun.h"
#include "x11/KelvaraRun.h"
#include "x11/Transcript.h"

namespace kelvara::files {
namespace {

namespace fs = std::filesystem;
using fake::DistinctRamp;
using fake::DumpBytes;
using fake::LinearRamp;
using fake::ReadBytes;
using fake::TempFolder;
using fake::WriteBytes;
using x11::RunKelvara;
using x11::RunResult;

using fake::kEnd;
using fake::kGotRamp;
using fake::kNotRegular;
using x11::Head;
using x11::Listing;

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
    x11::SetServerRamp(kRampB);
    // The kills fall over the whole length of a save, as it is on this machine.
    auto longest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        StartedRun run({"/WRITE", "scratch.dat"});
        ASSERT_EQ(run.Wait(std::chrono::seconds(30)), 0);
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
        x11::SetServerRamp(screen);
        {
            StartedRun run({"/WRITE", "ramp.dat"});
            std::this_thread::sleep_for(std::chrono::microseconds(delayInMicroseconds(random)));
            run.Kill(signals[i % 3]);
            ASSERT_TRUE(run.Wait(std::chrono::seconds(30))) << "run " << i << " did not end";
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
    x11::SetServerRamp(kRampB);
    const HeldFile held("ramp.dat", GetParam());
    const std::string busy = "(error " + std::to_string(EWOULDBLOCK) + ")\n";

    const RunResult save = RunKelvara({"/WRITE", "ramp.dat"});
    const RunResult load = RunKelvara({"/SET", "ramp.dat"});

    EXPECT_EQ(save.out, Head("/WRITE", "ramp.dat") + kGotRamp + "Could not create file " + busy);
    EXPECT_EQ(load.out, Head("/SET", "ramp.dat") + "Could open read file " + busy);
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(load.status, 1);
    EXPECT_TRUE(HoldsDumpOf("ramp.dat", kRampA));
    EXPECT_EQ(NamesIn("."), std::vector<std::string>{"ramp.dat"});
    EXPECT_EQ(Listing(x11::ReadServerRamp()), Listing(kRampB)) << "the screen's ramp, listed";
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldDump, ::testing::Values(LOCK_EX, LOCK_SH),
                         [](const auto& info) { return std::string(info.param == LOCK_EX ? "Exclusive" : "Shared"); });

TEST_F(RealDisplay, ADumpThroughALinkIsReplacedWhereTheLinkLeadsAndKeepsItsBits)
{
    fs::create_directory("sub");
    WriteBytes("sub/target.dat", DumpBytes(kRampA));
    fs::permissions("sub/target.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("sub/target.dat", "link.dat");
    x11::SetServerRamp(kRampB);

    const RunResult run = RunKelvara({"/WRITE", "link.dat"});

    EXPECT_EQ(run.out, Head("/WRITE", "link.dat") + kGotRamp + "Write file - OK!\r\n" + Listing(kRampB) + kEnd);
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
    x11::SetServerRamp(kRampA);

    const RunResult run = RunKelvara({"/SET", "ramp.dat"});

    EXPECT_EQ(run.out, Head("/SET", "ramp.dat") +
                           "The ramp's blue plane is zero from end to end: refused, that colour would go black!\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Listing(x11::ReadServerRamp()), Listing(kRampA)) << "the screen's ramp, listed";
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
    x11::SetServerRamp(kRampA);
    for (const std::string word : {"/WRITE", "/SET"}) {
        StartedRun run({word, c.fileName}, folder.path() / "output");
        const std::optional<int> status = run.Wait(std::chrono::seconds(30));
        ASSERT_TRUE(status) << word << " " << c.fileName << " still ran after 30 seconds";
        EXPECT_EQ(*status, 1) << word;
        EXPECT_EQ(ReadBytes(folder.path() / "output"),
                  Head(word, c.fileName) + (word == "/WRITE" ? kGotRamp : "") + kNotRegular);
    }
    EXPECT_EQ(Listing(x11::ReadServerRamp()), Listing(kRampA)) << "the screen's ramp, listed";
    EXPECT_EQ(NamesIn(".", "output"), c.names) << "nothing new beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(NotRegularCase{"NamedPipe", "pipe", [] { ASSERT_EQ(mkfifo("pipe", 0666), 0); }, {"pipe"}},
                      NotRegularCase{"Device", "/dev/null", nullptr, {}},
                      NotRegularCase{"Folder", "folder", [] { fs::create_directory("folder"); }, {"folder"}}),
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
            x11::SetServerRamp(screen);
            const RunResult run = RunKelvara({"/WRITE", dumpName});
            if (run.status == 0) {
                EXPECT_TRUE(HoldsDumpOf(dumpName, screen)) << "save " << i;
                held = screen;
            } else {
                ++failed;
                EXPECT_TRUE(HoldsDumpOf(dumpName, held)) << "save " << i;
                EXPECT_NE(run.out.find(kGotRamp + "Error write to file!\r\n"), std::string::npos) << run.out;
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
    x11::SetServerRamp(kRampB);

    const RunResult over = RunKelvara({"/WRITE", dumpName});
    const RunResult fresh = RunKelvara({"/WRITE", newName});

    const std::string failedWrite = kGotRamp + "Error write to file!\r\n" + Listing(kRampB) + kEnd;
    EXPECT_EQ(over.out, Head("/WRITE", dumpName) + failedWrite);
    EXPECT_EQ(fresh.out, Head("/WRITE", newName) + failedWrite);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_TRUE(HoldsDumpOf(dumpName, kRampA));
    EXPECT_EQ(NamesIn(disk_), (std::vector<std::string>{"filler", "ramp.dat"}));
}

}  // namespace
}  // namespace kelvara::files
