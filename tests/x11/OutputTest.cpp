// Standard output that cannot be written: a full disk (/dev/full) makes every
// command but /KEEP end with status 1 and one line on standard error, the
// file and the screen left as the run made them; a /KEEP whose reader has
// gone goes on keeping the ramp, and says so once. The built kelvara on an
// Xorg dummy server, its standard output set up by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
class Started {
public:
    Started(const std::vector<std::string>& arguments, int out)
    {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        std::vector<std::string> argv{KELVARA_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out, STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> pointers;
            for (std::string& a : argv) {
                pointers.push_back(a.data());
            }
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(err[1]);
        err_ = err[0];
        fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~Started()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    std::string ErrorSoFar()
    {
        char buffer[4096];
        for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;) {
            err_text_.append(buffer, static_cast<std::size_t>(n));
        }
        return err_text_;
    }
    void Signal(int signal) { kill(pid_, signal); }

    // The exit status, or 128 + the signal; a run still going after 20 s is killed.
    int Finish()
    {
        const auto deadline = steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        pid_ = -1;
        ErrorSoFar();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string err_text_;
};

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
    Started run(GetParam().arguments, full_);
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(run.ErrorSoFar(), GetParam().ownErrors + kFull);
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
    Started save({"/WRITE", "saved.dat"}, full_);
    EXPECT_EQ(save.Finish(), 1);
    EXPECT_EQ(ReadBytes("saved.dat"), DumpBytes(DistinctRamp()));

    WriteBytes("load.dat", DumpBytes(LinearRamp(200)));
    Started load({"/SET", "load.dat"}, full_);
    EXPECT_EQ(load.Finish(), 1);
    EXPECT_EQ(load.ErrorSoFar(), kFull);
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
    Started keep({"/KEEP", "/EVERY:0.2", "day.dat"}, out[1]);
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
    keep.Signal(SIGTERM);
    EXPECT_EQ(keep.Finish(), 0);
    EXPECT_EQ(keep.ErrorSoFar(), kKeptAllTheSame);
}

}  // namespace
}  // namespace kelvara::x11
