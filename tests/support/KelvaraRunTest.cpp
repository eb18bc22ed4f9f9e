// The launcher that every end-to-end suite starts the tool with, on a shell:
// what a run reads, where its output goes, its environment, the signals it
// starts with, and that a hang is ended and said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "support/KelvaraRun.h"

namespace kelvara::support {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

RunResult Shell(const std::string& script, const Launch& launch = {})
{
    return Process({"sh", "-c", script}, launch).Finish(seconds(10));
}

TEST(Launcher, CapturesStandardOutputAndErrorApart)
{
    const RunResult run = Shell("printf 'a\\r\\n'; printf 'b\\n' >&2; printf 'c'; exit 3");
    EXPECT_EQ(run.out, "a\r\nc");
    EXPECT_EQ(run.err, "b\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.hung);
}

TEST(Launcher, ReadsNothingWithoutAnInput)
{
    EXPECT_EQ(Shell("wc -c").out, "0\n");
}

TEST(Launcher, FeedsTheInputAndEndsItAtTheFinish)
{
    // More than a pipe holds, so that the rest is fed while the run reads.
    const std::string input(200000, 'x');
    Process run({"sh", "-c", "read line; echo \"$line\"; wc -c"}, Launch{.input = "first\n"});
    ASSERT_TRUE(Eventually([&] { return run.OutputSoFar() == "first\n"; })) << run.OutputSoFar();
    run.Feed(input);
    const RunResult ended = run.Finish(seconds(10));
    EXPECT_EQ(ended.out, "first\n200000\n");
    EXPECT_EQ(ended.status, 0);
}

TEST(Launcher, ClosedInputEndsWhileTheRunGoesOn)
{
    Process run({"sh", "-c", "cat; echo ended; sleep 10"}, Launch{.input = "fed "});
    run.CloseInput();
    EXPECT_TRUE(Eventually([&] { return run.OutputSoFar() == "fed ended\n"; })) << run.OutputSoFar();
    EXPECT_THROW(run.Feed("more"), std::logic_error);
}

TEST(Launcher, InputToARunThatReadsNoneIsDropped)
{
    const RunResult run = Shell("exec 0<&-; echo closed", Launch{.input = std::string(200000, 'x')});
    EXPECT_EQ(run.out, "closed\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Launcher, SetsAndRemovesTheEnvironmentAndDisplay)
{
    ASSERT_EQ(setenv("KELVARA_LAUNCHER_KEPT", "kept", 1), 0);
    ASSERT_EQ(setenv("KELVARA_LAUNCHER_GONE", "there", 1), 0);
    const std::string script =
        "echo \"$KELVARA_LAUNCHER_KEPT ${KELVARA_LAUNCHER_GONE-unset} $KELVARA_LAUNCHER_NEW ${DISPLAY-none}\"";
    EXPECT_EQ(Shell(script, Launch{.display = ":7",
                                   .environment = {{"KELVARA_LAUNCHER_GONE", std::nullopt},
                                                   {"KELVARA_LAUNCHER_NEW", "new"}}})
                  .out,
              "kept unset new :7\n");
    EXPECT_EQ(Process({"sh", "-c", script}, std::nullopt).Finish().out, "kept there  none\n");
    unsetenv("KELVARA_LAUNCHER_KEPT");
    unsetenv("KELVARA_LAUNCHER_GONE");
}

TEST(Launcher, WritesItsOutputToAGivenDescriptor)
{
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const RunResult run = Shell("echo given; echo err >&2", Launch{.out = out[1]});
    close(out[1]);
    char buffer[16] = {};
    EXPECT_EQ(read(out[0], buffer, sizeof buffer), 6);
    close(out[0]);
    EXPECT_EQ(std::string(buffer), "given\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "err\n");
}

// A test that ignores or blocks a signal does not hand that on.
TEST(Launcher, StartsWithEverySignalAtItsDefault)
{
    std::signal(SIGINT, SIG_IGN);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &term, &before);
    Process run({"sleep", "10"}, std::nullopt);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGINT, SIG_DFL);
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(seconds(5)).status, 128 + SIGINT);
}

TEST(Launcher, KillsARunStillGoingAtTheBoundAndSaysSo)
{
    const RunResult run = Process({"sleep", "10"}, std::nullopt).Finish(milliseconds(100));
    EXPECT_TRUE(run.hung);
    EXPECT_EQ(run.status, 128 + SIGKILL);
}

}  // namespace
}  // namespace kelvara::support
