// The POSIX waits on real signals and the real clock. Each case runs in a
// child process of its own, because the stop signals stay blocked there once
// taken, and reports what the wait answered through its exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "driver/WaitCalls.h"

namespace kelvara {
namespace {

constexpr int kStopped = 10;   // the wait answered a stop
constexpr int kTimedOut = 11;  // it answered that none came
constexpr int kNoHandler = 12;

using namespace std::chrono_literals;

// A child that takes the stop signals, says so on a pipe, runs `beforeWait`
// and then waits `milliseconds`.
class Waiter {
public:
    Waiter(std::uint32_t milliseconds, const std::function<void()>& beforeWait = [] {})
    {
        int ready[2];
        if (pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (!posixWaitCalls.SetConsoleCtrlHandler()) {
                _exit(kNoHandler);
            }
            const char byte = 'r';
            (void)!write(ready[1], &byte, 1);
            beforeWait();
            _exit(posixWaitCalls.WaitForSingleObject(milliseconds) ? kStopped : kTimedOut);
        }
        close(ready[1]);
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~Waiter()
    {
        if (!ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

    bool Running()
    {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return !ended_;
    }

    // The child's exit status; -1 when it did not end within the deadline,
    // the signal's number plus 1000 when a signal ended it.
    int End(rusage* usage = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!ended_ && std::chrono::steady_clock::now() < deadline) {
            rusage childUsage{};
            if (wait4(pid_, &status_, WNOHANG, &childUsage) == pid_) {
                ended_ = true;
                if (usage != nullptr) {
                    *usage = childUsage;
                }
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
        if (!ended_) {
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 1000 + WTERMSIG(status_);
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    bool ended_ = false;
    int status_ = 0;
};

struct StopCase {
    const char* name;
    int signal;
    bool beforeTheWait;  // the signal comes while the child is not yet waiting
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public ::testing::TestWithParam<StopCase> {};

// A wait of a minute that must end with the signal; the test's deadline is
// half that, so only a wait that the signal ended passes.
TEST_P(StopSignal, EndsTheWaitWithAStopRequest)
{
    const StopCase& c = GetParam();
    Waiter waiter(60000, [&] {
        if (c.beforeTheWait) {
            kill(getpid(), c.signal);
        }
    });
    ASSERT_TRUE(waiter.ready());
    if (!c.beforeTheWait) {
        std::this_thread::sleep_for(100ms);  // most likely inside the wait by now; if not, still pending
        kill(waiter.pid(), c.signal);
    }
    EXPECT_EQ(waiter.End(), kStopped);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopCase{"SigtermDuringTheWait", SIGTERM, false},
                                           StopCase{"SigintDuringTheWait", SIGINT, false},
                                           StopCase{"SigtermBeforeTheWait", SIGTERM, true},
                                           StopCase{"SigintBeforeTheWait", SIGINT, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(Wait, WithoutASignalAnswersThatNoStopCame)
{
    Waiter waiter(200);
    ASSERT_TRUE(waiter.ready());
    EXPECT_EQ(waiter.End(), kTimedOut);
}

// The process stopped and continued (SIGSTOP, SIGCONT) goes on waiting and
// still ends on the stop signal.
TEST(Wait, GoesOnAfterTheProcessWasStoppedAndContinued)
{
    Waiter waiter(60000);
    ASSERT_TRUE(waiter.ready());
    std::this_thread::sleep_for(100ms);
    kill(waiter.pid(), SIGSTOP);
    std::this_thread::sleep_for(100ms);
    kill(waiter.pid(), SIGCONT);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(waiter.Running()) << "the wait must not end by itself";
    kill(waiter.pid(), SIGTERM);
    EXPECT_EQ(waiter.End(), kStopped);
}

// A busy wait would use about the whole second.
TEST(Wait, UsesNoProcessorWhileItWaits)
{
    Waiter waiter(1000);
    ASSERT_TRUE(waiter.ready());
    rusage usage{};
    ASSERT_EQ(waiter.End(&usage), kTimedOut);
    const double cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                              usage.ru_stime.tv_usec / 1e6;
    EXPECT_LT(cpuSeconds, 0.2);
}

// TZ as a rule, two hours east of UTC, so that no zone files are needed.
TEST(LocalTime, IsTheWallClockOfTheTimeZone)
{
    Waiter waiter(0, [] {
        setenv("TZ", "KLV-2", 1);
        tzset();
        // Bracketed by the clock the call reads: time() follows a coarser
        // clock that may still show the last second when CLOCK_REALTIME has
        // passed into the next.
        const auto realSeconds = [] {
            timespec clock{};
            clock_gettime(CLOCK_REALTIME, &clock);
            return clock.tv_sec;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const time_t before = realSeconds();
            const LocalTime now = posixWaitCalls.GetLocalTime();
            if (realSeconds() != before) {
                continue;
            }
            const time_t east = before + 2 * 3600;
            tm expected{};
            gmtime_r(&east, &expected);
            const bool same = now.year == expected.tm_year + 1900 && now.month == expected.tm_mon + 1 &&
                              now.day == expected.tm_mday && now.hour == expected.tm_hour &&
                              now.minute == expected.tm_min && now.second == expected.tm_sec;
            _exit(same ? 0 : 1);
        }
        _exit(2);
    });
    ASSERT_TRUE(waiter.ready());
    EXPECT_EQ(waiter.End(), 0);
}

}  // namespace
}  // namespace kelvara
