// Standard output that cannot be written: a full disk (/dev/full) makes every
// command but /KEEP end with status 1 and one line on standard error, the
// file and the screen left as the run made them; a /KEEP whose reader has
// gone goes on keeping the ramp, and says so once. The built kelvara on an
// Xorg dummy server, its standard output set up by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/KelvaraRun.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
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
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string kFull = "kelvara: the output could not be written: No space left on device\n";
const std::string kKeptAllTheSame =
    "kelvara: the output can no longer be written: the Gamma Ramp is kept all the same\n";

// A started kelvara whose standard output is `out` and whose standard error
// is read by the test.
std::unique_ptr<Process> Started(const std::vector<std::string>& arguments, int out)
{
    return StartKelvara(arguments, Launch{.out = out});
}

class FullOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        full_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full_, 0);
        SetServerRamp(LinearRamp(256));
    }
    void TearDown() override { close(full_); }

    int full_ = -1;
    TempFolder folder_;
};

struct FullCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string ownErrors = "";  // its own lines on standard error, before the one about the output
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullOutputOf : public FullOutput, public ::testing::WithParamInterface<FullCase> {};

// /CHECK would end with 2 on a differing ramp: here it agrees, so 1 can only
// come from the output.
TEST_P(FullOutputOf, EndsWithStatus1AndSaysSo)
{
    WriteBytes("same.dat", DumpBytes(LinearRamp(256)));
    const RunResult run = Started(GetParam().arguments, full_)->Finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().ownErrors + kFull);
}

INSTANTIATE_TEST_SUITE_P(Commands, FullOutputOf,
                         ::testing::Values(FullCase{"Usage", {}},
                                           FullCase{"Unknown", {"/LIST"}, support::UnknownWord("/LIST")},
                                           FullCase{"Monitors", {"/MONITORS"}},
                                           FullCase{"Check", {"/CHECK", "same.dat"}},
                                           FullCase{"Write", {"/WRITE", "saved.dat"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullOutput, SaveIsKeptAndLoadApplied)
{
    SetServerRamp(DistinctRamp());
    EXPECT_EQ(Started({"/WRITE", "saved.dat"}, full_)->Finish().status, 1);
    EXPECT_EQ(ReadBytes("saved.dat"), DumpBytes(DistinctRamp()));

    WriteBytes("load.dat", DumpBytes(LinearRamp(200)));
    const RunResult load = Started({"/SET", "load.dat"}, full_)->Finish();
    EXPECT_EQ(load.status, 1);
    EXPECT_EQ(load.err, kFull);
    const GammaRamp held = ReadServerRamp();
    EXPECT_EQ(held.red, LinearRamp(200).red);
    EXPECT_EQ(held.blue, LinearRamp(200).blue);
}

// The reader of a /KEEP's output goes away at once, as `kelvara /KEEP | head -1` does.
TEST(KeepWithoutReader, GoesOnRestoringAndSaysSoOnce)
{
    const TempFolder folder;
    SetServerRamp(LinearRamp(256));
    WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    close(out[0]);
    const std::unique_ptr<Process> keep = Started({"/KEEP", "/EVERY:0.2", "day.dat"}, out[1]);
    close(out[1]);
    const auto holds = [](const GammaRamp& ramp) {
        const GammaRamp held = ReadServerRamp();
        return held.red == ramp.red && held.green == ramp.green && held.blue == ramp.blue;
    };
    const auto eventually = [&](const GammaRamp& ramp) {
        const auto deadline = steady_clock::now() + std::chrono::seconds(5);
        while (!holds(ramp) && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(20));
        }
        return holds(ramp);
    };
    ASSERT_TRUE(eventually(DistinctRamp())) << "the first load";
    for (int spoilt = 0; spoilt < 2; ++spoilt) {
        SetServerRamp(LinearRamp(128));
        EXPECT_TRUE(eventually(DistinctRamp())) << "restore " << spoilt;
    }
    keep->Signal(SIGTERM);
    const RunResult kept = keep->Finish();
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, kKeptAllTheSame);
}

}  // namespace
}  // namespace kelvara::x11
