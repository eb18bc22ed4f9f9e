// Standard output that cannot be written: a full disk (/dev/full) makes every
// command but /KEEP end with status 1 and one line on standard error, the
// file and the screen left as the run made them; a /KEEP whose reader has
// gone goes on keeping the ramp, and says so once. A /KEEP whose output
// takes nothing (a full pipe or socket, a terminal stopped with Ctrl+S) goes
// on keeping it and obeys a stop. Standard descriptors closed at the start
// are no way for the tool's lines to reach the display server. The built
// kelvara on an Xorg dummy server, its standard descriptors set up by the
// test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/KelvaraRun.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"
#include "x11/XRelay.h"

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
const std::string kClosedOutput = "kelvara: the output could not be written: Bad file descriptor\n";
const std::string kKeptAllTheSame =
    "kelvara: the output can no longer be written: the Gamma Ramp is kept all the same\n";

// A started kelvara whose standard output is `out` and whose standard error
// is read by the test.
std::unique_ptr<Process> Started(const std::vector<std::string>& arguments, int out)
{
    return StartKelvara(arguments, Launch{.out = out});
}

bool ServerHolds(const GammaRamp& ramp)
{
    const GammaRamp held = ReadServerRamp();
    return held.red == ramp.red && held.green == ramp.green && held.blue == ramp.blue;
}

// Whether the server's ramp is `ramp` within 5 s.
bool ServerComesToHold(const GammaRamp& ramp)
{
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (!ServerHolds(ramp) && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    return ServerHolds(ramp);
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

// ---- Output that takes nothing

enum class Blocked {
    FourKiBPipe,      // a pipe of 4 KiB nobody reads: the first load fills it
    FullFourKiBPipe,  // filled before the start
    FullPipe,         // of the default 64 KiB, filled before the start
    FullSocket,       // a stream socket filled before the start, as the journal's is when it lags
    StoppedTerminal,  // a terminal stopped with Ctrl+S once the first load is shown
};

struct BlockedCase {
    const char* name;
    Blocked output;
    int signal;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

// The test's pipe or socket, which it never reads: the run's end is
// blocking, as a shell's or the journal's is.
class UnreadPipe {
public:
    UnreadPipe(bool socket, int size, bool filled)
    {
        const bool made = socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) == 0
                                 : pipe2(ends_, O_CLOEXEC) == 0;
        if (!made || (size != 0 && fcntl(ends_[1], F_SETPIPE_SZ, size) != size)) {
            throw std::runtime_error("no pipe of that size");
        }
        if (filled) {
            fcntl(ends_[1], F_SETFL, O_NONBLOCK);
            const std::string bytes(4096, 'x');
            while (write(ends_[1], bytes.data(), bytes.size()) > 0) {
            }
            fcntl(ends_[1], F_SETFL, 0);
        }
    }
    ~UnreadPipe()
    {
        close(ends_[0]);
        close(ends_[1]);
    }
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;
    int writeEnd() const { return ends_[1]; }

private:
    int ends_[2] = {-1, -1};
};

// A pseudo-terminal whose other side the test holds: it reads what the run
// shows until it stops the terminal as Ctrl+S does, with the IXON of a
// terminal's defaults.
class Terminal {
public:
    Terminal()
    {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        fcntl(controller_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        close(terminal_);
        close(controller_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int terminal() const { return terminal_; }

    bool Shows(const std::string& text)
    {
        char buffer[4096];
        for (ssize_t n; (n = read(controller_, buffer, sizeof buffer)) > 0;) {
            shown_.append(buffer, static_cast<std::size_t>(n));
        }
        return shown_.find(text) != std::string::npos;
    }
    void Stop() { (void)!write(controller_, "\x13", 1); }

private:
    int controller_ = -1;
    int terminal_ = -1;
    std::string shown_;
};

class KeepBehind : public ::testing::TestWithParam<BlockedCase> {
protected:
    void SetUp() override
    {
        SetServerRamp(LinearRamp(256));
        WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    }
    TempFolder folder_;
};

// Each restore prints a line that the output cannot take; a write that
// waited for it would keep the run from the next restore and from the stop.
TEST_P(KeepBehind, OutputThatTakesNothingGoesOnRestoringAndObeysAStop)
{
    const Blocked output = GetParam().output;
    std::optional<UnreadPipe> pipe;
    std::optional<Terminal> terminal;
    if (output == Blocked::StoppedTerminal) {
        terminal.emplace();
    } else {
        const bool ofDefaultSize = output == Blocked::FullPipe || output == Blocked::FullSocket;
        pipe.emplace(output == Blocked::FullSocket, ofDefaultSize ? 0 : 4096, output != Blocked::FourKiBPipe);
    }
    const int shared = terminal ? terminal->terminal() : pipe->writeEnd();
    const std::unique_ptr<Process> keep = Started({"/KEEP", "/EVERY:0.2", "day.dat"}, shared);
    ASSERT_TRUE(ServerComesToHold(DistinctRamp())) << "the first load";
    if (terminal) {
        ASSERT_TRUE(Eventually([&] { return terminal->Shows(" END "); })) << "the first load shown";
        terminal->Stop();
    }
    for (int spoilt = 0; spoilt < 3; ++spoilt) {
        SetServerRamp(LinearRamp(128));
        EXPECT_TRUE(ServerComesToHold(DistinctRamp())) << "restore " << spoilt;
    }
    // The run shares the description with the test, as it does with a shell
    // that reads its terminal: that must stay as it was. A socket's cannot,
    // and is given back as it was at the end.
    EXPECT_EQ(fcntl(shared, F_GETFL) & O_NONBLOCK, output == Blocked::FullSocket ? O_NONBLOCK : 0)
        << "the description the run was given";
    keep->Signal(GetParam().signal);
    const RunResult run = keep->Finish(std::chrono::seconds(3));
    EXPECT_EQ(run.status, 0) << "128 + 9: still running 3 s after the signal";
    EXPECT_EQ(fcntl(shared, F_GETFL) & O_NONBLOCK, 0) << "the description given back";
    EXPECT_EQ(run.err, kLeftOut);
    EXPECT_TRUE(ServerHolds(DistinctRamp())) << "the ramp stays";
}

INSTANTIATE_TEST_SUITE_P(Outputs, KeepBehind,
                         ::testing::Values(BlockedCase{"FourKiBPipeSigterm", Blocked::FourKiBPipe, SIGTERM},
                                           BlockedCase{"FullFourKiBPipeSigint", Blocked::FullFourKiBPipe, SIGINT},
                                           BlockedCase{"FullPipeSigterm", Blocked::FullPipe, SIGTERM},
                                           BlockedCase{"FullSocketSigterm", Blocked::FullSocket, SIGTERM},
                                           BlockedCase{"StoppedTerminalSigint", Blocked::StoppedTerminal, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Standard descriptors closed at the start

// What a started run's standard descriptor is besides one of the test's: the
// test's own one, closed, or (standard error) a pipe that the test reads.
constexpr int kInherited = -1;
constexpr int kClosed = -2;
constexpr int kReadByTheTest = -3;

// A started kelvara with standard input, output and error as given, on
// `display` (the test's own without it): the launcher of the suites starts
// none with a standard descriptor closed.
class ClosedRun {
public:
    ClosedRun(const std::vector<std::string>& arguments, int out, int err = kReadByTheTest, int in = kInherited,
            const std::optional<std::string>& display = std::nullopt)
    {
        int errPipe[2] = {-1, -1};
        if (err == kReadByTheTest) {
            if (pipe2(errPipe, O_CLOEXEC) != 0) {
                throw std::runtime_error("no pipe");
            }
            err = errPipe[1];
        }
        std::vector<std::string> argv{KELVARA_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_ = fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (display) {
                setenv("DISPLAY", display->c_str(), 1);
            }
            const int given[] = {in, out, err};
            for (int target = 0; target < 3; ++target) {
                if (given[target] >= 0) {
                    dup2(given[target], target);
                }
            }
            for (int target = 0; target < 3; ++target) {
                if (given[target] == kClosed) {
                    close(target);
                }
            }
            std::vector<char*> pointers;
            for (std::string& a : argv) {
                pointers.push_back(a.data());
            }
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        if (errPipe[0] != -1) {
            close(errPipe[1]);
            err_ = errPipe[0];
            fcntl(err_, F_SETFL, O_NONBLOCK);
        }
    }
    ~ClosedRun()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ != -1) {
            close(err_);
        }
    }
    ClosedRun(const ClosedRun&) = delete;
    ClosedRun& operator=(const ClosedRun&) = delete;

    std::string ErrorSoFar()
    {
        char buffer[4096];
        for (ssize_t n; err_ != -1 && (n = read(err_, buffer, sizeof buffer)) > 0;) {
            err_text_.append(buffer, static_cast<std::size_t>(n));
        }
        return err_text_;
    }
    void Signal(int signal) { kill(pid_, signal); }

    // The exit status, or 128 + the signal; a run still going after `bound` is killed.
    int Finish(std::chrono::steady_clock::duration bound = std::chrono::seconds(20))
    {
        const auto deadline = steady_clock::now() + bound;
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

struct ClosedCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<int> closed;  // of 0, 1 and 2
    int status;
    std::string err = "";  // when standard error is open
    std::string out = "";  // when standard output is open
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedAtTheStart : public ::testing::TestWithParam<ClosedCase> {
protected:
    void SetUp() override { SetServerRamp(DistinctRamp()); }
    TempFolder folder_;
};

bool Closes(const ClosedCase& c, int descriptor)
{
    return std::find(c.closed.begin(), c.closed.end(), descriptor) != c.closed.end();
}

// Through a relay that keeps what the run sends: a descriptor of 0, 1 or 2
// taken by the connection would have carried the run's lines there.
TEST_P(ClosedAtTheStart, NothingOfTheRunsLinesReachesTheServer)
{
    const ClosedCase& c = GetParam();
    const XRelay relay(XRelay::Fault::None, 0);
    int out[2] = {-1, -1};
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ClosedRun run(c.arguments, Closes(c, 1) ? kClosed : out[1], Closes(c, 2) ? kClosed : kReadByTheTest,
                Closes(c, 0) ? kClosed : kInherited, relay.display());
    close(out[1]);
    EXPECT_EQ(run.Finish(), c.status);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    EXPECT_EQ(printed, Closes(c, 1) ? "" : c.out);
    EXPECT_EQ(run.ErrorSoFar(), Closes(c, 2) ? "" : c.err);
    EXPECT_GE(relay.writesPassed(), 4) << "the run asked the server";
    EXPECT_FALSE(relay.clientSent("Color Managment")) << "the banner";
    EXPECT_FALSE(relay.clientSent("kelvara: ")) << "a line of standard error";
}

const std::string kMissing = "missing.dat";

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedAtTheStart,
    ::testing::Values(
        ClosedCase{"OutputOfAList", {"/MONITORS"}, {1}, 1, kClosedOutput},
        ClosedCase{"OutputOfASave", {"/WRITE", "saved.dat"}, {1}, 1, kClosedOutput},
        ClosedCase{"ErrorOfALoad", {"/SET", kMissing}, {2}, 1, "",
                   X11Head("/SET", kMissing) + "Could open read file (error 2)\n"},
        ClosedCase{"InputOfASave", {"/WRITE", "saved.dat"}, {0}, 0, "",
                   X11Head("/WRITE", "saved.dat") + kWriteLines + ExpectedListing(DistinctRamp()) + kEnd},
        ClosedCase{"AllThreeOfASave", {"/WRITE", "saved.dat"}, {0, 1, 2}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClosedKeepCase {
    const char* name;
    std::vector<int> closed;
    std::string err;  // when standard error is open
};

void PrintTo(const ClosedKeepCase& c, std::ostream* os) { *os << c.name; }

class KeepWithClosed : public ::testing::TestWithParam<ClosedKeepCase> {
protected:
    void SetUp() override
    {
        SetServerRamp(LinearRamp(256));
        WriteBytes("day.dat", DumpBytes(DistinctRamp()));
    }
    TempFolder folder_;
};

// Past the 7 s after which the server, given the run's lines, had cut the
// connection; each restore prints a line.
TEST_P(KeepWithClosed, GoesOnRestoringTheRampAndEndsOnAStop)
{
    const bool errClosed = GetParam().closed.size() == 2;
    ClosedRun keep({"/KEEP", "/EVERY:0.2", "day.dat"}, kClosed, errClosed ? kClosed : kReadByTheTest);
    ASSERT_TRUE(ServerComesToHold(DistinctRamp())) << "the first load";
    const auto until = steady_clock::now() + std::chrono::seconds(9);
    for (int spoilt = 0; steady_clock::now() < until; ++spoilt) {
        SetServerRamp(LinearRamp(128));
        ASSERT_TRUE(ServerComesToHold(DistinctRamp())) << "restore " << spoilt;
        std::this_thread::sleep_for(milliseconds(500));
    }
    keep.Signal(SIGTERM);
    EXPECT_EQ(keep.Finish(std::chrono::seconds(3)), 0);
    EXPECT_EQ(keep.ErrorSoFar(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, KeepWithClosed,
                         ::testing::Values(ClosedKeepCase{"Output", {1}, kKeptAllTheSame},
                                           ClosedKeepCase{"OutputAndError", {1, 2}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::x11
