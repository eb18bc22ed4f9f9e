// A display that stops answering or goes away, before or in the middle of a
// run: every run ends by itself, within the 5 s deadline, with one line on
// standard error naming the display (and, when the set went out unanswered,
// one more saying it may still come), the output of the call that failed and
// its status. The server is this process's own (on-dummy-xorg.sh, its pid in
// XORG_PID), reached directly or through an XRelay that brings the fault at
// each of the run's writes in turn.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/KelvaraRun.h"
#include "support/ServerGamma.h"
#include "support/Transcript.h"
#include "x11/XRelay.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using support::DistinctRamp;
using support::LinearRamp;
using support::TempFolder;
using support::WriteBytes;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Generous: runs side by side that are still going this long after they
// started have hung.
constexpr std::chrono::seconds kHang{30};

std::string CannotOpen(const std::string& display) { return "kelvara: cannot open X display '" + display + "'\n"; }
std::string Broke(const std::string& display)
{
    return "kelvara: the connection to the X display '" + display + "' broke\n";
}
std::string NoAnswer(const std::string& display)
{
    return "kelvara: the X display '" + display + "' did not answer within 5 seconds\n";
}
std::string MayStillBeApplied(const std::string& display)
{
    return "kelvara: the Gamma Ramp may still be applied when the X display '" + display + "' answers again\n";
}

pid_t ServerPid()
{
    const char* pid = std::getenv("XORG_PID");
    if (pid == nullptr) {
        throw std::runtime_error("XORG_PID is not set: run this under on-dummy-xorg.sh");
    }
    return static_cast<pid_t>(std::atoi(pid));
}

// A command and what it prints when the display fails it at the given write
// of the run's `writes`. `file` names the dump to save, so that runs side by
// side keep apart.
struct Command {
    const char* name;
    std::vector<std::string> (*arguments)(const std::string& file);
    std::string (*failed)(const std::string& file, int write, int writes);
    int failedStatus;
    int setWrite = 0;            // the write that sends the set, if the command sets a ramp
    std::string ownErrors = "";  // its own lines on standard error, before any about the display
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

const Command kWrite{"Write", [](const std::string& file) { return std::vector<std::string>{"/WRITE", file}; },
                     [](const std::string& file, int, int) { return X11Head("/WRITE", file) + kNotRead; }, 1};
// Each load has a dump of its own: loads side by side of one file would find
// it held by one another.
std::string LoadedFile(const std::string& file) { return "loaded-" + file; }

const Command kSet{"Set",
                   [](const std::string& file) {
                       WriteBytes(LoadedFile(file), DumpBytes(DistinctRamp()));
                       return std::vector<std::string>{"/SET", LoadedFile(file)};
                   },
                   [](const std::string& file, int, int) {
                       return X11Head("/SET", LoadedFile(file)) + kNotSet + ExpectedListing(DistinctRamp()) + kEnd;
                   },
                   1, 5};
const Command kReset{"Reset", [](const std::string&) { return std::vector<std::string>{"/RESET"}; },
                     [](const std::string&, int, int) {
                         return X11Head("/RESET", "(none: linear ramp)") + kNotSet + ExpectedListing(LinearRamp(257)) + kEnd;
                     },
                     1, 5};
const Command kMonitors{"Monitors", [](const std::string&) { return std::vector<std::string>{"/MONITORS"}; },
                        [](const std::string&, int, int) { return kBanner + kNoMonitors; }, 1};
const Command kList{"List", [](const std::string&) { return std::vector<std::string>{"/LIST"}; },
                    [](const std::string&, int, int) { return X11Head("/LIST") + ExpectedListing(GammaRamp{}) + kEnd; }, 0, 0,
                    support::UnknownWord("/LIST")};
// The monitor is chosen from the layout, and the screen taken from the
// layout read afresh: the last three writes are that read (two) and the gamma.
const Command kChosenMonitor{
    "ChosenMonitor",
    [](const std::string& file) { return std::vector<std::string>{"/WRITE", "/MONITOR:1", file}; },
    [](const std::string& file, int write, int writes) {
        return write > writes - 3 ? X11Head("/WRITE", file, "DUMMY0") + kNotRead
                                  : Opening("/WRITE", file) + NotThere("1");
    },
    1};

// The writes of a whole run through a relay that passes everything; the run
// must be as it is without the relay.
int WritesOfAWholeRun(const Command& command)
{
    const XRelay relay(XRelay::Fault::None, 0);
    const RunResult run = RunKelvara(command.arguments("whole.dat"), relay.display());
    EXPECT_EQ(run.err, command.ownErrors);
    EXPECT_EQ(run.status, 0);
    return relay.writesPassed();
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerRamp(DistinctRamp());
    }
    TempFolder folder;
};

class EveryWrite : public Faults, public ::testing::WithParamInterface<Command> {};

TEST_P(EveryWrite, ServerThatGoesAwayFailsTheCall)
{
    const Command& command = GetParam();
    const int writes = WritesOfAWholeRun(command);
    ASSERT_GE(writes, 2) << "the setup and at least one round trip";

    for (int write = 1; write <= writes; ++write) {
        SCOPED_TRACE("cut at write " + std::to_string(write));
        const std::string file = "cut-" + std::to_string(write) + ".dat";
        const XRelay relay(XRelay::Fault::Cut, write);

        const RunResult run = RunKelvara(command.arguments(file), relay.display());

        EXPECT_EQ(run.out, command.failed(file, write, writes));
        // Cut at the setup, the connection is never made.
        EXPECT_EQ(run.err, command.ownErrors + (write == 1 ? CannotOpen(relay.display()) : Broke(relay.display())));
        EXPECT_EQ(run.status, command.failedStatus);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Relayed, EveryWrite,
                         ::testing::Values(kWrite, kSet, kReset, kMonitors, kList, kChosenMonitor),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const Command* command;
    int writes;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.command->name; }

class RoundTrips : public Faults, public ::testing::WithParamInterface<RoundTripCase> {};

// The setup, the server's extensions, the screen resources, the outputs and
// CRTCs (of monitor 1 only the primary output and the CRTCs' gamma sizes):
// four; one more for each gamma read or set, and the layout read again where
// a run takes the screen of the monitor it chose.
TEST_P(RoundTrips, RunWaitsForTheServerAsOftenAsTheReadmeCounts)
{
    EXPECT_EQ(WritesOfAWholeRun(*GetParam().command), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Relayed, RoundTrips,
                         ::testing::Values(RoundTripCase{&kList, 4}, RoundTripCase{&kMonitors, 4},
                                           RoundTripCase{&kWrite, 5}, RoundTripCase{&kSet, 6},
                                           RoundTripCase{&kReset, 6},
                                           RoundTripCase{&kChosenMonitor, 7}),
                         [](const auto& info) { return std::string(info.param.command->name); });

// A run started against a server that stalls at one of its writes.
struct StalledRun {
    const Command* command = nullptr;
    std::string file;
    int write = 0;   // the write at which the server stalls
    int writes = 0;  // the writes of the whole run
    std::string display;
    std::unique_ptr<XRelay> relay;
    std::unique_ptr<Process> process;
};

void ExpectEndedAtTheDeadline(StalledRun& started, std::chrono::steady_clock::time_point hung)
{
    SCOPED_TRACE(std::string(started.command->name) + ", " + started.file);
    const RunResult run = started.process->Finish(hung);
    EXPECT_EQ(run.out, started.command->failed(started.file, started.write, started.writes));
    EXPECT_EQ(run.err, started.command->ownErrors + NoAnswer(started.display) +
                           (started.write == started.command->setWrite ? MayStillBeApplied(started.display) : ""));
    EXPECT_EQ(run.status, started.command->failedStatus);
    EXPECT_FALSE(std::filesystem::exists(started.file));
}

const std::vector<const Command*> kEveryCommand = {&kWrite, &kSet, &kReset, &kMonitors, &kList, &kChosenMonitor};

std::string NameOf(XRelay::Fault fault) { return fault == XRelay::Fault::Stall ? "Stall" : "HalfReply"; }

class Stalls : public Faults, public ::testing::WithParamInterface<XRelay::Fault> {};

// Every stall at once, so that the deadlines run side by side. A reply that
// stops halfway leaves libxcb waiting inside its own read for the rest.
TEST_P(Stalls, ServerThatStopsAnsweringAtAnyWriteEndsTheRunAtTheDeadline)
{
    // The whole runs first: a stalled run's set may reach the server at any
    // moment, and a whole run's read-back would find that ramp.
    std::vector<int> wholeRuns;
    for (const Command* command : kEveryCommand) {
        wholeRuns.push_back(WritesOfAWholeRun(*command));
    }
    std::vector<StalledRun> runs;
    for (std::size_t c = 0; c < std::size(kEveryCommand); ++c) {
        const Command* command = kEveryCommand[c];
        const int writes = wholeRuns[c];
        for (int write = 1; write <= writes; ++write) {
            StalledRun started;
            started.command = command;
            started.file = std::string(command->name) + "-" + std::to_string(write) + ".dat";
            started.write = write;
            started.writes = writes;
            started.relay = std::make_unique<XRelay>(GetParam(), write);
            started.display = started.relay->display();
            started.process = StartKelvara(command->arguments(started.file), started.display);
            runs.push_back(std::move(started));
        }
    }
    const auto hung = std::chrono::steady_clock::now() + kHang;
    for (StalledRun& started : runs) {
        ExpectEndedAtTheDeadline(started, hung);
    }
}

INSTANTIATE_TEST_SUITE_P(Relayed, Stalls, ::testing::Values(XRelay::Fault::Stall, XRelay::Fault::HalfReply),
                         [](const auto& info) { return NameOf(info.param); });

// Continues the server however the test ends.
class StoppedServer {
public:
    explicit StoppedServer(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~StoppedServer() { kill(pid_, SIGCONT); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

private:
    pid_t pid_;
};

TEST_F(Faults, StoppedServerEndsEveryRunAtTheDeadline)
{
    const std::string display = *OwnDisplay();
    const std::vector<const Command*>& commands = kEveryCommand;
    std::vector<int> writes;
    for (const Command* command : commands) {
        writes.push_back(WritesOfAWholeRun(*command));
    }
    std::vector<StalledRun> runs;
    {
        const StoppedServer stopped(ServerPid());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            StalledRun started;
            started.command = commands[i];
            started.file = std::string(commands[i]->name) + ".dat";
            // It stalls at the setup.
            started.write = 1;
            started.writes = writes[i];
            started.display = display;
            started.process = StartKelvara(commands[i]->arguments(started.file));
            runs.push_back(std::move(started));
        }
        const auto hung = std::chrono::steady_clock::now() + kHang;
        for (StalledRun& started : runs) {
            ExpectEndedAtTheDeadline(started, hung);
        }
    }

    const RunResult afterwards = RunKelvara({"/WRITE", "afterwards.dat"});
    EXPECT_EQ(afterwards.status, 0) << "the server serves again once continued";
}

const std::string kKeptFile = "kept.dat";
GammaRamp KeptRamp() { return LinearRamp(250); }
std::string KeepLoaded() { return X11Head("/KEEP", kKeptFile) + kSetLines + ExpectedListing(KeptRamp()) + kEnd; }
const std::regex kServerGoneLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Display server gone: the Gamma Ramp can be kept no longer!\r\n)");

// A /KEEP that checks every 0.5 s (or `every`), waited for until its first
// load is listed.
std::unique_ptr<Process> StartKeep(const std::string& display, const std::string& every = "/EVERY:0.5")
{
    WriteBytes(kKeptFile, DumpBytes(KeptRamp()));
    std::unique_ptr<Process> keep = StartKelvara({"/KEEP", every, kKeptFile}, display);
    const auto bound = steady_clock::now() + kHang;
    while (keep->OutputSoFar().find(kEnd) == std::string::npos && steady_clock::now() < bound) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    return keep;
}

// The writes of a /KEEP up to the end of its first load; each check after it
// is one more while the monitor is there.
int WritesOfAKeepsLoad()
{
    const XRelay relay(XRelay::Fault::None, 0);
    const std::unique_ptr<Process> keep = StartKeep(relay.display());
    const int writes = relay.writesPassed();
    keep->Signal(SIGTERM);
    EXPECT_EQ(keep->Finish().out, KeepLoaded());
    return writes;
}

void ExpectTheServerGoneFromTheWatch(const RunResult& run, const std::string& display)
{
    EXPECT_TRUE(run.out.starts_with(KeepLoaded())) << run.out;
    EXPECT_TRUE(std::regex_match(run.out.substr(std::min(run.out.size(), KeepLoaded().size())), kServerGoneLine))
        << run.out;
    EXPECT_EQ(run.err, NoAnswer(display));
    EXPECT_EQ(run.status, 1);
}

// Its third check gets half a reply, well after the connection was made: the
// deadline counts from that check's batch.
TEST_F(Faults, KeepWhoseCheckGetsHalfAReplyEndsFiveSecondsAfterIt)
{
    const int load = WritesOfAKeepsLoad();
    const XRelay relay(XRelay::Fault::HalfReply, load + 3);
    const std::unique_ptr<Process> keep = StartKeep(relay.display());

    const RunResult run = keep->Finish(steady_clock::now() + kHang);
    const auto ended = steady_clock::now();

    ExpectTheServerGoneFromTheWatch(run, relay.display());
    ASSERT_TRUE(relay.faultCame());
    EXPECT_GE(ended - *relay.faultCame(), seconds(5));
    EXPECT_LT(ended - *relay.faultCame(), seconds(6));
}

struct CaughtKeepCase {
    XRelay::Fault fault;
    int signal;
};

void PrintTo(const CaughtKeepCase& c, std::ostream* os) { *os << NameOf(c.fault) << " " << c.signal; }

class CaughtKeep : public Faults, public ::testing::WithParamInterface<CaughtKeepCase> {};

// A stop request is no failure of the display, also while a check waits on it.
TEST_P(CaughtKeep, StopSignalEndsTheWaitingCheckAtOnceWithStatusZero)
{
    const int load = WritesOfAKeepsLoad();
    const XRelay relay(GetParam().fault, load + 2);
    const std::unique_ptr<Process> keep = StartKeep(relay.display());
    const auto bound = steady_clock::now() + kHang;
    while (!relay.faultCame() && steady_clock::now() < bound) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(relay.faultCame());
    std::this_thread::sleep_for(milliseconds(500));

    keep->Signal(GetParam().signal);
    const RunResult run = keep->Finish(steady_clock::now() + seconds(1));

    EXPECT_EQ(run.out, KeepLoaded());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0) << "128 + 9: still running 1 s after the signal";
}

INSTANTIATE_TEST_SUITE_P(Relayed, CaughtKeep,
                         ::testing::Values(CaughtKeepCase{XRelay::Fault::Stall, SIGTERM},
                                           CaughtKeepCase{XRelay::Fault::Stall, SIGINT},
                                           CaughtKeepCase{XRelay::Fault::HalfReply, SIGTERM},
                                           CaughtKeepCase{XRelay::Fault::HalfReply, SIGINT}),
                         [](const auto& info) {
                             return NameOf(info.param.fault) + (info.param.signal == SIGTERM ? "Sigterm" : "Sigint");
                         });

// A stop while the first load waits on the server, at each of its writes in
// turn (the connection's setup, the layout, the profile, the set, its read
// back): a stop is no failure of the screen, and the run says nothing of it.
// The last write before the watch's first check asks for the display's
// events, after the load is listed.
TEST_F(Faults, StopDuringTheFirstLoadEndsTheRunAsAStop)
{
    const int load = WritesOfAKeepsLoad() - 1;
    ASSERT_GE(load, 5);
    WriteBytes(kKeptFile, DumpBytes(KeptRamp()));
    for (int write = 1; write <= load; ++write) {
        const int signal = write % 2 == 0 ? SIGTERM : SIGINT;
        SCOPED_TRACE("stalled at write " + std::to_string(write) + ", signal " + std::to_string(signal));
        const XRelay relay(XRelay::Fault::Stall, write);
        const std::unique_ptr<Process> keep = StartKelvara({"/KEEP", "/EVERY:0.5", kKeptFile}, relay.display());
        const auto bound = steady_clock::now() + kHang;
        while (!relay.faultCame() && steady_clock::now() < bound) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        ASSERT_TRUE(relay.faultCame());
        std::this_thread::sleep_for(milliseconds(300));

        keep->Signal(signal);
        const RunResult run = keep->Finish(steady_clock::now() + seconds(1));

        EXPECT_EQ(run.out, X11Head("/KEEP", kKeptFile));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0) << "128 + 9: still running 1 s after the signal";
    }
}

// A /WRITE that ran before the stop or got past it, or one that the stop caught.
void ExpectWholeOrNoAnswer(const RunResult& run, const std::string& file, const std::string& display)
{
    SCOPED_TRACE(file);
    if (run.status == 0) {
        EXPECT_EQ(run.out, X11Head("/WRITE", file) + kWriteLines + ExpectedListing(KeptRamp()) + kEnd);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(support::ReadBytes(file), DumpBytes(KeptRamp()));
    } else {
        EXPECT_EQ(run.out, X11Head("/WRITE", file) + kNotRead);
        EXPECT_EQ(run.err, NoAnswer(display));
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// In each group a /KEEP checks every 0.1 s and /WRITE runs start at random
// moments around one stop of the server, which is continued 7 s later. Every
// run must have ended by itself 6.5 s after the stop. KELVARA_STOP_SEED
// repeats the moments of a run of this test.
TEST_F(Faults, ServerStoppedAtRandomMomentsEndsEveryRunByItself)
{
    const char* given = std::getenv("KELVARA_STOP_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    std::cout << "KELVARA_STOP_SEED=" << seed << "\n";
    SCOPED_TRACE("KELVARA_STOP_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 60);  // milliseconds after the group began
    constexpr int kGroups = 5;
    constexpr int kWritesPerGroup = 8;
    const std::string display = *OwnDisplay();
    int caught = 0;
    for (int group = 0; group < kGroups; ++group) {
        const std::unique_ptr<Process> keep = StartKeep(display, "/EVERY:0.1");
        std::vector<int> starts;
        for (int i = 0; i < kWritesPerGroup; ++i) {
            starts.push_back(moment(random));
        }
        std::sort(starts.begin(), starts.end());
        const int stopAt = moment(random);
        std::optional<StoppedServer> stopped;
        const auto begun = steady_clock::now();
        const auto stop = [&] {
            std::this_thread::sleep_until(begun + milliseconds(stopAt));
            stopped.emplace(ServerPid());
        };
        std::vector<std::unique_ptr<Process>> writes;
        for (int i = 0; i < kWritesPerGroup; ++i) {
            if (!stopped && stopAt <= starts[static_cast<std::size_t>(i)]) {
                stop();
            }
            std::this_thread::sleep_until(begun + milliseconds(starts[static_cast<std::size_t>(i)]));
            writes.push_back(StartKelvara({"/WRITE", "stopped-" + std::to_string(group) + "-" + std::to_string(i)},
                                          display));
        }
        if (!stopped) {
            stop();
        }
        const auto ended = begun + milliseconds(stopAt + 6500);
        for (int i = 0; i < kWritesPerGroup; ++i) {
            const RunResult run = writes[static_cast<std::size_t>(i)]->Finish(ended);
            caught += run.status == 0 ? 0 : 1;
            ExpectWholeOrNoAnswer(run, "stopped-" + std::to_string(group) + "-" + std::to_string(i), display);
        }
        ExpectTheServerGoneFromTheWatch(keep->Finish(ended), display);
        std::this_thread::sleep_until(begun + milliseconds(stopAt + 7000));
    }
    std::cout << caught << " of " << kGroups * kWritesPerGroup << " /WRITE runs caught by the stop\n";
}

// Run alone on a server of its own: the server does not outlive it.
TEST_F(Faults, ServerKilledInTheMiddleOfARunFailsTheCall)
{
    const int writes = WritesOfAWholeRun(kWrite);
    // At the last write the layout is read and the gamma is asked for.
    const XRelay relay(XRelay::Fault::KillServer, writes, ServerPid());

    const RunResult run = RunKelvara(kWrite.arguments("killed.dat"), relay.display());

    EXPECT_EQ(run.out, kWrite.failed("killed.dat", writes, writes));
    EXPECT_EQ(run.err, Broke(relay.display()));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists("killed.dat"));
}

}  // namespace

// How a failure names the fault of a case.
void PrintTo(XRelay::Fault fault, std::ostream* os) { *os << NameOf(fault); }

}  // namespace kelvara::x11
