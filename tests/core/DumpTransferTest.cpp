// What save and load do to the user's files and screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fake/FakeDisplayCalls.h"
#include "fake/FakeFileCalls.h"
#include "fake/RunCapture.h"
#include "fake/TempFolder.h"
#include "fake/TestRamps.h"

namespace kelvara::fake {
namespace {

// Another run's hold on a file: an open file description with the exclusive lock.
class HeldFile {
public:
    explicit HeldFile(const char* name) : fd_(open(name, O_RDWR | O_CREAT, 0666)) { flock(fd_, LOCK_EX); }
    ~HeldFile() { close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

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
    EXPECT_EQ(static_cast<unsigned char>(saved[2]), 3u) << "red entry 1 = 3, little-endian";
    EXPECT_EQ(static_cast<unsigned char>(saved[1024]), 0xFFu) << "blue entry 0 = 65535 starts the third plane";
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
    EXPECT_FALSE(std::filesystem::exists("ClorsRamp.dat"));
    EXPECT_EQ(Display().releaseDcCalls, 1);
    EXPECT_TRUE(Display().releasedHandleWasAcquired);
}

TEST_F(DumpTransfer, AFileHeldByAnotherRunIsNeitherEmptiedNorRead)
{
    WriteBytes("ClorsRamp.dat", DumpBytes(GammaRamp{}));
    const HeldFile held("ClorsRamp.dat");
    const RunResult save = RunWithFakes({"/WRITE"});
    const RunResult load = RunWithFakes({"/SET"});
    const std::string busy = "(error " + std::to_string(EWOULDBLOCK) + ")\n";
    EXPECT_NE(save.output.find("Could not create file " + busy), std::string::npos) << save.output;
    EXPECT_NE(load.output.find("Could open read file " + busy), std::string::npos) << load.output;
    EXPECT_EQ(ReadBytes("ClorsRamp.dat"), DumpBytes(GammaRamp{}));
    EXPECT_EQ(Display().setRampCalls, 0);
}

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
