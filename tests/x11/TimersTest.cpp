// The X11 layer's deadline and the process's own timers: an alarm() or
// ITIMER_REAL that kelvara inherits (timer-then-exec sets it and becomes
// kelvara) goes off as it was set, across a /KEEP's many bounded waits; and
// no signal of the layer comes to the code that runs after a display call.
// On this process's own Xorg dummy server (on-dummy-xorg.sh).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "display/x11/DisplayCallsX11.h"
#include "support/KelvaraRun.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/Transcript.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

const std::string kFile = "kept.dat";

struct InheritedCase {
    const char* name;
    std::vector<std::string> timer;  // timer-then-exec's arguments
    milliseconds setFor;             // when it goes off
};

void PrintTo(const InheritedCase& c, std::ostream* os) { *os << c.name; }

class InheritedTimer : public ::testing::TestWithParam<InheritedCase> {
protected:
    TempFolder folder;
};

// A /KEEP that checks every 0.1 s bounds a dozen waits before the timer goes
// off; the timer's SIGALRM then ends it, as it ends any program that does not
// take that signal. A timer cancelled by a wait leaves it running.
TEST_P(InheritedTimer, GoesOffAsSetAcrossTheWaits)
{
    WriteBytes(kFile, DumpBytes(LinearRamp(250)));
    std::vector<std::string> argv{KELVARA_TIMER_THEN_EXEC};
    argv.insert(argv.end(), GetParam().timer.begin(), GetParam().timer.end());
    argv.insert(argv.end(), {KELVARA_BINARY, "/KEEP", "/EVERY:0.1", kFile});
    const auto started = steady_clock::now();

    Process keep(argv, OwnDisplay());
    const RunResult run = keep.Finish(started + GetParam().setFor + seconds(10));
    const auto ended = steady_clock::now();

    EXPECT_EQ(run.status, 128 + SIGALRM) << "128 + 9: still running 10 s after its timer";
    EXPECT_EQ(run.out, X11Head("/KEEP", kFile) + kSetLines + ExpectedListing(LinearRamp(250)) + kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_GE(ended - started, GetParam().setFor - milliseconds(100)) << "went off before its time";
}

INSTANTIATE_TEST_SUITE_P(Exec, InheritedTimer,
                         ::testing::Values(InheritedCase{"Alarm", {"alarm", "2"}, seconds(2)},
                                           InheritedCase{"IntervalTimer", {"itimer", "1500", "700"},
                                                         milliseconds(1500)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The signals a timer might send: the real-time ones and SIGALRM.
sigset_t TimerSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&signals, signal);
    }
    sigaddset(&signals, SIGALRM);
    return signals;
}

// Calls that wait on the server as a /WRITE makes them, then half a second
// with every timer signal held: none may come meanwhile. (One that did is
// taken before the signals are let through again.)
TEST(LayerTimer, NoSignalComesAfterADisplayCall)
{
    const DisplayCalls& calls = x11DisplayCalls;
    std::vector<MonitorInfo> monitors;
    ASSERT_TRUE(calls.EnumDisplayDevicesW(monitors));
    const ScreenHandle screen = calls.GetDC();
    GammaRamp ramp;
    EXPECT_TRUE(calls.GetDeviceGammaRamp(screen, ramp));
    calls.ReleaseDC(screen);

    const sigset_t signals = TimerSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::this_thread::sleep_for(milliseconds(500));
    sigset_t pending;
    sigpending(&pending);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        EXPECT_NE(sigismember(&pending, signal), 1) << "signal " << signal << " came after the call";
    }
    EXPECT_NE(sigismember(&pending, SIGALRM), 1);
    const timespec none{};
    while (sigtimedwait(&signals, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
}  // namespace kelvara::x11
