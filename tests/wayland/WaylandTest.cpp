// The built kelvara against kelvara-test-compositor, a compositor on wlroots'
// own gamma-control and xdg-output code whose outputs record the tables they
// are given (DP-1, 1920x1080 at 0,0, 256 entries; HDMI-A-1, 1280x1024 at
// 1920,0, 1024 entries; VIRT-1 without gamma). The witness: the tables the
// outputs show, read from the compositor's witness folder. No X display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectedLines.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"
#include "support/FullListener.h"
#include "support/KelvaraRun.h"

namespace kelvara::wayland {
namespace {

using support::ExpectedListing;
using support::TempFolder;
using support::WriteBytes;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using support::Eventually;
using support::Process;
using support::RunResult;

namespace fs = std::filesystem;

const std::string kSocket = "kelvara-test-0";
const std::string kReport = support::kIcmOff + support::ProfileLine(support::kNoProfile);
const std::string kNotSet = support::kSetRefused + support::kIcmOff;

std::string X11Head(const std::string& word, const std::string& file, const std::string& monitor)
{
    return support::Opening(word, file) + support::MonitorLine(monitor) + kReport;
}

// Red climbs, green falls, blue climbs at half the pace.
GammaRamp FileRamp()
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(i * 200);
        ramp.green[i] = static_cast<std::uint16_t>(65535 - i * 200);
        ramp.blue[i] = static_cast<std::uint16_t>(i * 100);
    }
    return ramp;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// kelvara-test-compositor on a runtime folder of its own, which the test
// process and every kelvara it starts use.
class TestCompositor {
public:
    explicit TestCompositor(const std::vector<std::string>& options)
    {
        char folder[] = "/tmp/kelvara-wayland.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            throw std::runtime_error("no runtime folder");
        }
        runtime_ = folder;
        witness_ = runtime_ / "witness";
        fs::create_directory(witness_);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", kSocket.c_str(), 1);
        std::vector<std::string> argv{KELVARA_TEST_COMPOSITOR, "--socket", kSocket, "--witness", witness_.string(),
                                      "--control", (runtime_ / "control").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        process_ = std::make_unique<Process>(argv, std::nullopt);
        if (!Eventually([&] { return process_->OutputSoFar() == "ready\n"; })) {
            throw std::runtime_error("the test compositor did not start: " + process_->OutputSoFar());
        }
    }
    ~TestCompositor()
    {
        process_->Signal(SIGCONT);
        process_.reset();
        fs::remove_all(runtime_);
    }
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    // Waits until the compositor has logged that it carried the command out.
    void Command(const std::string& line, const std::string& logged)
    {
        const int fd = open((runtime_ / "control").c_str(), O_WRONLY | O_CLOEXEC);
        const std::string text = line + "\n";
        ASSERT_TRUE(fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
        close(fd);
        ASSERT_TRUE(Eventually([&] { return Logged(logged); })) << Events();
    }

    std::string Events() const { return ReadText(witness_ / "events.log"); }
    bool Logged(const std::string& line) const { return Events().find(line + "\n") != std::string::npos; }

    // The table an output shows, red, green then blue; none while it shows its own.
    std::optional<std::vector<std::uint16_t>> Table(const std::string& output) const
    {
        const fs::path file = witness_ / (output + ".gamma");
        if (!fs::exists(file)) {
            return std::nullopt;
        }
        const std::string bytes = ReadText(file);
        std::vector<std::uint16_t> table(bytes.size() / 2);
        std::memcpy(table.data(), bytes.data(), table.size() * 2);
        return table;
    }

    void Signal(int signal) { process_->Signal(signal); }
    const fs::path& Runtime() const { return runtime_; }

private:
    fs::path runtime_;
    fs::path witness_;
    std::unique_ptr<Process> process_;
};

const std::vector<std::string> kOutputs = {"--output", "DP-1:1920x1080+0+0:256", "--output",
                                           "HDMI-A-1:1280x1024+1920+0:1024", "--output", "VIRT-1:800x600+0+1080:0"};

// The 256-entry table of DP-1 is the ramp itself.
std::vector<std::uint16_t> TableOf256(const GammaRamp& ramp)
{
    std::vector<std::uint16_t> table(ramp.red.begin(), ramp.red.end());
    table.insert(table.end(), ramp.green.begin(), ramp.green.end());
    table.insert(table.end(), ramp.blue.begin(), ramp.blue.end());
    return table;
}

// The compositor applies a table at its next frame, after the round trip
// that took it: tests wait for it.
bool Shows(const TestCompositor& compositor, const std::string& output, const GammaRamp& ramp)
{
    return compositor.Table(output) == TableOf256(ramp);
}

class Wayland : public ::testing::Test {
protected:
    Wayland() : compositor_(kOutputs) { WriteBytes("day.dat", support::DumpBytes(FileRamp())); }

    // Started, and waited for until it says it holds the ramp.
    std::unique_ptr<Process> StartHolding(const std::vector<std::string>& arguments)
    {
        auto run = support::StartKelvara(arguments, std::nullopt);
        EXPECT_TRUE(Eventually([&] { return run->OutputSoFar().ends_with(support::kHeldWhileRunning); }))
            << run->OutputSoFar();
        return run;
    }

    TempFolder folder_;
    TestCompositor compositor_;
};

// ---- /MONITORS

// Without a primary, monitor 1 is the top-left output. A compositor tells a
// table's size only to a control of its output, which would take the output
// from whoever holds it: no size is shown, and no output is touched.
TEST_F(Wayland, MonitorsListsTheOutputsWithoutDisturbingThem)
{
    const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
    EXPECT_EQ(run.out, support::kBanner +
                           "1: DP-1 1920x1080+0+0 \r\n"
                           "2: VIRT-1 800x600+0+1080 \r\n"
                           "3: HDMI-A-1 1280x1024+1920+0 \r\n" +
                           support::kEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(compositor_.Events(), "DP-1 added\nHDMI-A-1 added\nVIRT-1 added\n");
}

// ---- loads that stay

TEST_F(Wayland, SetAppliesTheRampToTheChosenOutputAloneAndHoldsItUntilStopped)
{
    auto run = StartHolding({"/SET", "/MONITOR:DP-1", "day.dat"});
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    EXPECT_EQ(compositor_.Table("HDMI-A-1"), std::nullopt) << "the other output is left alone";
    run->Signal(SIGTERM);
    const RunResult result = run->Finish();
    EXPECT_EQ(result.out, X11Head("/SET", "day.dat", "DP-1") + support::kSetOk + support::kIcmOff +
                              ExpectedListing(FileRamp()) + support::kEnd + support::kHeldWhileRunning);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Eventually([&] { return !compositor_.Table("DP-1"); })) << "the compositor restores its own table";
}

// The hold writes through a description of its own that never waits for a
// reader: a pipe of 4 KiB that nobody reads, filled by the listing's first
// 4096 bytes, holds up neither the hold nor the stop, and the description the
// run was given stays blocking, as a shell that shares it needs.
TEST_F(Wayland, HoldWhoseOutputTakesNothingDropsItsLinesAndObeysAStop)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
    auto run = support::StartKelvara({"/SET", "/MONITOR:DP-1", "day.dat"},
                                     support::Launch{.display = std::nullopt, .out = ends[1]});
    EXPECT_TRUE(Eventually([&] { return run->ErrorSoFar() == support::kLeftOut; })) << run->ErrorSoFar();
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    EXPECT_EQ(fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0) << "the description the run was given";
    run->Signal(SIGTERM);
    const RunResult result = run->Finish(std::chrono::seconds(3));
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(result.status, 0) << "128 + 9: still running 3 s after the signal";
    EXPECT_EQ(result.err, support::kLeftOut);
}

// 1024 entries over the 256 of the ramp: entries 341, 682 and 1023 fall on
// the ramp's 85, 170 and 255 exactly.
TEST_F(Wayland, SetResamplesTheRampToTheOutputsSize)
{
    auto run = StartHolding({"/SET", "/MONITOR:HDMI-A-1", "day.dat"});
    ASSERT_TRUE(Eventually([&] { return compositor_.Table("HDMI-A-1").has_value(); }));
    const std::optional<std::vector<std::uint16_t>> table = compositor_.Table("HDMI-A-1");
    ASSERT_EQ(table->size(), 3u * 1024);
    const auto entry = [&](int plane, int i) { return (*table)[static_cast<std::size_t>(plane * 1024 + i)]; };
    const int expected[][4] = {{0, 17000, 34000, 51000}, {65535, 48535, 31535, 14535}, {0, 8500, 17000, 25500}};
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(entry(plane, 0), expected[plane][0]) << "plane " << plane;
        EXPECT_EQ(entry(plane, 341), expected[plane][1]) << "plane " << plane;
        EXPECT_EQ(entry(plane, 682), expected[plane][2]) << "plane " << plane;
        EXPECT_EQ(entry(plane, 1023), expected[plane][3]) << "plane " << plane;
    }
    EXPECT_EQ(compositor_.Table("DP-1"), std::nullopt);
}

TEST_F(Wayland, ResetAndTheDefaultMonitorTakeTheTopLeftOutput)
{
    GammaRamp linear;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        linear.red[i] = linear.green[i] = linear.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
    auto reset = StartHolding({"/RESET"});
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", linear); }));
    reset->Signal(SIGINT);
    EXPECT_EQ(reset->Finish().status, 0);
    ASSERT_TRUE(Eventually([&] { return !compositor_.Table("DP-1"); }));
    auto set = StartHolding({"/SET", "day.dat"});
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
}

// ---- what the compositor cannot do

// A wlroots compositor loads no profile: /INSTALL says what keeps the
// calibration instead, and makes no profile for nothing; sway's own setting
// is named where sway runs the session.
TEST_F(Wayland, InstallFindsNoLoaderAndLeavesNoProfile)
{
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    const std::string keep = support::NoLoaderKeep("this desktop applies no installed profile to its monitors");
    const std::string sway = support::ErrorLine(
        "sway applies a profile itself from version 1.10 on: the setting output NAME color_profile icc PATH, with "
        "the profile that /EXPORT /TO:PATH writes");
    for (const bool inSway : {false, true}) {
        SCOPED_TRACE(inSway ? "in sway" : "in another compositor");
        support::Launch launch{.display = std::nullopt};
        if (inSway) {
            launch.environment = {{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}};
        }
        const RunResult run = support::RunKelvara({"/INSTALL", "day.dat"}, launch);
        EXPECT_EQ(run.out, support::Opening("/INSTALL", "day.dat") + support::kNoLoader);
        EXPECT_EQ(run.err, keep + (inSway ? sway : ""));
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists(folder_.path() / "data"));
    }
    unsetenv("XDG_DATA_HOME");
}

TEST_F(Wayland, WriteAndCheckCannotReadTheRampBack)
{
    const RunResult write = support::RunKelvara({"/WRITE", "/MONITOR:1", "saved.dat"}, std::nullopt);
    EXPECT_EQ(write.out, X11Head("/WRITE", "saved.dat", "DP-1") + support::kCannotReadBack);
    EXPECT_EQ(write.status, 1);
    EXPECT_FALSE(fs::exists("saved.dat"));
    const RunResult check = support::RunKelvara({"/CHECK", "/MONITOR:1", "day.dat"}, std::nullopt);
    EXPECT_EQ(check.out, X11Head("/CHECK", "day.dat", "DP-1") + support::kCannotReadBack);
    EXPECT_EQ(check.status, 1);
}

std::string Refused(const std::string& output)
{
    return "kelvara: the Wayland compositor '" + kSocket + "' refused the gamma of output '" + output +
           "': it has no gamma table, or another program holds it\n";
}

struct RefusedCase {
    const char* name;
    const char* output;
    const char* command;  // to the compositor first, with what it logs; none when empty
    const char* logged;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedLoad : public Wayland, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLoad, FailsWithTheCompositorsRefusal)
{
    const RefusedCase& c = GetParam();
    if (*c.command != '\0') {
        compositor_.Command(c.command, c.logged);
    }
    const RunResult run = support::RunKelvara({"/SET", std::string("/MONITOR:") + c.output, "day.dat"}, std::nullopt);
    EXPECT_EQ(run.out, X11Head("/SET", "day.dat", c.output) + kNotSet + ExpectedListing(FileRamp()) + support::kEnd);
    EXPECT_EQ(run.err, Refused(c.output));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(compositor_.Table(c.output), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Wayland, RefusedLoad,
                         ::testing::Values(RefusedCase{"OutputWithoutGamma", "VIRT-1", "", ""},
                                           RefusedCase{"OutputThatRefusesTables", "DP-1", "fail DP-1",
                                                       "DP-1 failing"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default screen is the top-left output: with none there is none, and
// that is said.
TEST_F(Wayland, SetWithoutOutputsSaysTheCompositorHasNone)
{
    for (const char* output : {"DP-1", "HDMI-A-1", "VIRT-1"}) {
        compositor_.Command(std::string("remove ") + output, std::string(output) + " removed");
    }
    const RunResult run = support::RunKelvara({"/SET", "day.dat"}, std::nullopt);
    EXPECT_EQ(run.out, support::Opening("/SET", "day.dat") + kReport + kNotSet + ExpectedListing(FileRamp()) +
                           support::kEnd);
    EXPECT_EQ(run.err, "kelvara: the Wayland compositor '" + kSocket +
                           "' has no outputs (all monitors off or unplugged)\n");
    EXPECT_EQ(run.status, 1);
}

// ---- another program

// The compositor gives an output to one control: a load takes it over from
// the program that held it, and says so.
TEST_F(Wayland, SetTakesTheOutputOverFromAnotherProgram)
{
    Process holder({KELVARA_TEST_GAMMA_HOLDER, "DP-1"}, std::nullopt);
    ASSERT_TRUE(Eventually([&] { return holder.OutputSoFar() == "held\n"; })) << holder.OutputSoFar();
    auto run = StartHolding({"/SET", "/MONITOR:DP-1", "day.dat"});
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    EXPECT_TRUE(Eventually([&] { return holder.OutputSoFar() == "held\nfailed\n"; })) << holder.OutputSoFar();
    run->Signal(SIGTERM);
    const RunResult result = run->Finish();
    EXPECT_EQ(result.err, "kelvara: output 'DP-1' was held by another program, which loses it\n");
    EXPECT_EQ(result.status, 0);
}

// ---- a hold that the compositor ends

// The stamped line that ends a hold, without its stamp.
const std::string kNoLongerHeld = "Gamma Ramp no longer held: the display took it away!\r\n";

struct HoldEndCase {
    const char* name;
    std::function<void(TestCompositor&)> beforeTheSet;
    // Whatever it starts lives until the hold has ended.
    std::function<std::unique_ptr<Process>(TestCompositor&)> whileHeld;
};

void PrintTo(const HoldEndCase& c, std::ostream* os) { *os << c.name; }

class HoldEnd : public Wayland, public ::testing::WithParamInterface<HoldEndCase> {};

// The load went through, and then the output was no longer ours: the hold
// says so at once and ends with status 1, whether the compositor told it
// with `failed` or by taking the output away before it answered the set.
TEST_P(HoldEnd, EndsAtOnceWhenTheOutputIsNoLongerHeld)
{
    const HoldEndCase& c = GetParam();
    c.beforeTheSet(compositor_);
    auto run = support::StartKelvara({"/SET", "/MONITOR:DP-1", "day.dat"}, std::nullopt);
    ASSERT_TRUE(Eventually([&] { return run->OutputSoFar().find(support::kHeldWhileRunning) != std::string::npos; }))
        << run->OutputSoFar();
    const std::unique_ptr<Process> other = c.whileHeld(compositor_);
    const RunResult result = run->Finish(steady_clock::now() + seconds(5));
    const std::string head = X11Head("/SET", "day.dat", "DP-1") + support::kSetOk + support::kIcmOff +
                             ExpectedListing(FileRamp()) + support::kEnd + support::kHeldWhileRunning;
    ASSERT_EQ(result.out.size(), head.size() + 20 + kNoLongerHeld.size()) << result.out;
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    EXPECT_EQ(result.out.substr(head.size() + 20), kNoLongerHeld);
    EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Wayland, HoldEnd,
    ::testing::Values(
        HoldEndCase{"AnotherProgramTookTheOutput", [](TestCompositor&) {},
                    [](TestCompositor&) {
                        auto holder = std::make_unique<Process>(
                            std::vector<std::string>{KELVARA_TEST_GAMMA_HOLDER, "DP-1"}, std::nullopt);
                        EXPECT_TRUE(Eventually([&] { return !holder->OutputSoFar().empty(); }));
                        return holder;
                    }},
        HoldEndCase{"OutputGoneBeforeTheSetWasAnswered",
                    [](TestCompositor& compositor) { compositor.Command("remove-at-set DP-1", "DP-1 to go at set"); },
                    [](TestCompositor&) { return std::unique_ptr<Process>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- /KEEP

class WaylandKeep : public Wayland {
protected:
    // The stamped lines after the load's, without their stamps.
    static std::vector<std::string> LinesAfterTheLoad(const std::string& out)
    {
        std::vector<std::string> lines;
        const std::size_t start = out.find(support::kHeldWhileRunning);
        std::istringstream rest(start == std::string::npos ? "" : out.substr(start + support::kHeldWhileRunning.size()));
        for (std::string line; std::getline(rest, line);) {
            lines.push_back(line.size() > 20 ? line.substr(20) : line);
        }
        return lines;
    }
};

// Another program's claim takes the output from /KEEP; /KEEP takes it back
// on the compositor's event, and whatever the other program's end does to
// the table (wlroots 0.15 resets the output when any control ends) is
// undone at the next check.
TEST_F(WaylandKeep, LoadsTheRampAgainWhenAnotherProgramTookTheOutput)
{
    auto keep = StartHolding({"/KEEP", "/EVERY:0.5", "/MONITOR:DP-1", "day.dat"});
    ASSERT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    Process holder({KELVARA_TEST_GAMMA_HOLDER, "DP-1"}, std::nullopt);
    EXPECT_TRUE(Eventually([&] { return LinesAfterTheLoad(keep->OutputSoFar()).size() == 1; }))
        << keep->OutputSoFar();
    const RunResult other = holder.Finish(steady_clock::now() + seconds(5));
    EXPECT_NE(other.status, 0) << "the other program lost the output: " << other.out;
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    keep->Signal(SIGTERM);
    const RunResult result = keep->Finish();
    EXPECT_EQ(LinesAfterTheLoad(result.out), (std::vector<std::string>{"Gamma Ramp restored \r"}));
    EXPECT_EQ(result.status, 0);
}

TEST_F(WaylandKeep, WaitsForAnOutputThatWentAndLoadsItWhenItIsBack)
{
    auto keep = StartHolding({"/KEEP", "/EVERY:0.2", "/MONITOR:DP-1", "day.dat"});
    compositor_.Command("remove DP-1", "DP-1 removed");
    EXPECT_TRUE(Eventually([&] { return LinesAfterTheLoad(keep->OutputSoFar()).size() == 1; }));
    compositor_.Command("add DP-1", "DP-1 added");
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    keep->Signal(SIGTERM);
    const RunResult result = keep->Finish();
    EXPECT_EQ(LinesAfterTheLoad(result.out),
              (std::vector<std::string>{"Monitor gone: waiting for it to come back \r", "Monitor back \r",
                                        "Gamma Ramp restored \r"}));
    EXPECT_EQ(result.status, 0);
}

// The set of the first load was answered after the output had gone: the
// first check comes at once, not at the end of the hour.
TEST_F(WaylandKeep, OutputGoneDuringTheFirstLoadIsWaitedForAtOnce)
{
    compositor_.Command("remove-at-set DP-1", "DP-1 to go at set");
    auto keep = support::StartKelvara({"/KEEP", "/EVERY:3600", "/MONITOR:DP-1", "day.dat"}, std::nullopt);
    EXPECT_TRUE(Eventually([&] { return LinesAfterTheLoad(keep->OutputSoFar()).size() == 1; })) << keep->OutputSoFar();
    compositor_.Command("add DP-1", "DP-1 added");
    EXPECT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    keep->Signal(SIGTERM);
    const RunResult result = keep->Finish();
    EXPECT_EQ(LinesAfterTheLoad(result.out),
              (std::vector<std::string>{"Monitor gone: waiting for it to come back \r", "Monitor back \r",
                                        "Gamma Ramp restored \r"}));
    EXPECT_EQ(result.status, 0);
}

// Each check on a compositor sets the table again (it cannot be read back
// to compare): a flood of events must not become a flood of tables. Ten
// thousand events a second for 3 s, a check at most every second; the
// ramp still shown at the end.
TEST_F(WaylandKeep, FloodOfOutputEventsSendsATableASecondAtMost)
{
    auto keep = StartHolding({"/KEEP", "/EVERY:3600", "/MONITOR:DP-1", "day.dat"});
    ASSERT_TRUE(Eventually([&] { return Shows(compositor_, "DP-1", FileRamp()); }));
    compositor_.Command("flood DP-1", "DP-1 flooding");
    std::this_thread::sleep_for(seconds(3));
    compositor_.Command("calm DP-1", "DP-1 calm");
    const std::string events = compositor_.Events();
    std::size_t tables = 0;
    for (std::size_t at = events.find("DP-1 set 256\n"); at != std::string::npos;
         at = events.find("DP-1 set 256\n", at + 1)) {
        ++tables;
    }
    EXPECT_GE(tables, 2u) << "the load, and a check in the flood";
    EXPECT_LE(tables, 8u) << "the load, one a second, and the settling ones at the ends";
    EXPECT_TRUE(Shows(compositor_, "DP-1", FileRamp()));
    keep->Signal(SIGTERM);
    const RunResult result = keep->Finish();
    EXPECT_EQ(LinesAfterTheLoad(result.out), std::vector<std::string>{});
    EXPECT_EQ(result.status, 0);
}

// ---- a compositor that stops or goes

TEST_F(Wayland, CompositorThatStopsAnsweringEndsTheRunAtTheDeadline)
{
    compositor_.Signal(SIGSTOP);
    const auto started = steady_clock::now();
    const RunResult run = support::RunKelvara({"/SET", "/MONITOR:DP-1", "day.dat"}, std::nullopt);
    const auto took = steady_clock::now() - started;
    EXPECT_GE(took, seconds(5));
    EXPECT_LT(took, seconds(6));
    EXPECT_TRUE(run.err.starts_with("kelvara: the Wayland compositor '" + kSocket +
                                    "' did not answer within 5 seconds\n"))
        << run.err;
    EXPECT_EQ(run.status, 1);
}

// While its output is gone, each check of a /KEEP asks the compositor for it
// afresh: a stop request ends such a round trip with a stopped compositor.
TEST_F(Wayland, StopRequestEndsARoundTripWithAStoppedCompositorWithinASecond)
{
    auto run = StartHolding({"/KEEP", "/EVERY:0.2", "/MONITOR:DP-1", "day.dat"});
    compositor_.Command("remove DP-1", "DP-1 removed");
    const std::string gone = "Monitor gone: waiting for it to come back \r\n";
    ASSERT_TRUE(Eventually([&] { return run->OutputSoFar().ends_with(gone); }));
    compositor_.Signal(SIGSTOP);
    std::this_thread::sleep_for(milliseconds(600));
    const auto asked = steady_clock::now();
    run->Signal(SIGTERM);
    const RunResult result = run->Finish(asked + seconds(1));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(Wayland, KilledCompositorEndsTheHoldWithStatus1)
{
    auto run = StartHolding({"/SET", "/MONITOR:DP-1", "day.dat"});
    compositor_.Signal(SIGKILL);
    const RunResult result = run->Finish(steady_clock::now() + seconds(5));
    EXPECT_TRUE(result.out.ends_with("Display server gone: the Gamma Ramp can be kept no longer!\r\n")) << result.out;
    EXPECT_EQ(result.err, "kelvara: the connection to the Wayland compositor '" + kSocket + "' broke\n");
    EXPECT_EQ(result.status, 1);
}

// ---- finding the compositor and connecting to it

// Environment variables, each set to its value or unset, while it lives; then put back.
using Variables = std::vector<std::pair<std::string, std::optional<std::string>>>;

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Variables& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            Put(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            Put(name, value);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Put(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    Variables saved_;
};

sockaddr_un AddressOf(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A connected socket to the compositor at `path`, left open across exec.
int ConnectedSocket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = AddressOf(path);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to " + path.string());
    }
    return fd;
}

// A listener that never accepts, its queue of connections full: what a
// frozen compositor turns into once enough clients gave up on it. Linux
// queues one connection more than the backlog; the next connect waits.
using support::FullListener;

const std::string kListing = support::kBanner +
                             "1: DP-1 1920x1080+0+0 \r\n"
                             "2: VIRT-1 800x600+0+1080 \r\n"
                             "3: HDMI-A-1 1280x1024+1920+0 \r\n" +
                             support::kEnd;

// As libwayland finds a compositor: WAYLAND_DISPLAY as a path of its own
// needs no XDG_RUNTIME_DIR, and a descriptor in WAYLAND_SOCKET comes before
// WAYLAND_DISPLAY.
TEST_F(Wayland, FindsTheCompositorAsLibwaylandDoes)
{
    const fs::path socket = compositor_.Runtime() / kSocket;
    {
        const ScopedEnvironment absolute({{"WAYLAND_DISPLAY", socket.string()}, {"XDG_RUNTIME_DIR", std::nullopt}});
        const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
        EXPECT_EQ(run.out, kListing) << "WAYLAND_DISPLAY a path";
        EXPECT_EQ(run.err, "");
    }
    const int handed = ConnectedSocket(socket);
    {
        const ScopedEnvironment inherited({{"WAYLAND_SOCKET", std::to_string(handed)},
                                           {"WAYLAND_DISPLAY", "kelvara-nowhere"}});
        const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
        EXPECT_EQ(run.out, kListing) << "WAYLAND_SOCKET";
        EXPECT_EQ(run.err, "");
    }
    close(handed);
}

struct UnreachableCase {
    const char* name;
    Variables environment;
    std::string firstError;  // the first line of standard error
};

void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }

class Unreachable : public Wayland, public ::testing::WithParamInterface<UnreachableCase> {};

// Each says why, and the run goes on to X11, which has no display here either.
TEST_P(Unreachable, SaysWhyTheCompositorCannotBeReached)
{
    const UnreachableCase& c = GetParam();
    const ScopedEnvironment environment(c.environment);
    const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
    EXPECT_TRUE(run.err.starts_with(c.firstError)) << run.err;
    EXPECT_EQ(run.out, support::kBanner + support::kNoMonitors);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Wayland, Unreachable,
    ::testing::Values(
        UnreachableCase{"NoSocketThere",
                        {{"WAYLAND_DISPLAY", "kelvara-nowhere"}},
                        "kelvara: cannot connect to the Wayland compositor 'kelvara-nowhere': No such file or "
                        "directory\n"},
        UnreachableCase{"NameWithoutRuntimeFolder",
                        {{"XDG_RUNTIME_DIR", std::nullopt}},
                        "kelvara: XDG_RUNTIME_DIR is not set, or not an absolute path: the Wayland compositor '" +
                            kSocket + "' cannot be found\n"},
        UnreachableCase{"RelativeRuntimeFolder",
                        {{"XDG_RUNTIME_DIR", "runtime"}},
                        "kelvara: XDG_RUNTIME_DIR is not set, or not an absolute path: the Wayland compositor '" +
                            kSocket + "' cannot be found\n"},
        UnreachableCase{"PathTooLong",
                        {{"WAYLAND_DISPLAY", "/" + std::string(120, 'w')}},
                        "kelvara: the socket path of the Wayland compositor '/" + std::string(120, 'w') +
                            "' is too long\n"},
        UnreachableCase{"SocketNotANumber",
                        {{"WAYLAND_SOCKET", "3x"}},
                        "kelvara: WAYLAND_SOCKET '3x' is not an open descriptor\n"},
        UnreachableCase{"SocketNotOpen",
                        {{"WAYLAND_SOCKET", "917"}},
                        "kelvara: WAYLAND_SOCKET '917' is not an open descriptor\n"}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kFull = "kelvara-full";

// A compositor that accepts no connections any more: the connect is given
// up at the deadline of any wait.
TEST_F(Wayland, CompositorThatAcceptsNoConnectionsIsGivenUpAtTheDeadline)
{
    const FullListener full(compositor_.Runtime() / kFull);
    const ScopedEnvironment environment({{"WAYLAND_DISPLAY", kFull}});
    const auto started = steady_clock::now();
    const RunResult run = support::RunKelvara({"/SET", "day.dat"}, std::nullopt);
    const auto took = steady_clock::now() - started;
    EXPECT_GE(took, seconds(5));
    EXPECT_LT(took, seconds(7));
    EXPECT_TRUE(run.err.starts_with("kelvara: the Wayland compositor '" + kFull +
                                    "' did not take the connection within 5 seconds (it accepts no more "
                                    "connections)\n"))
        << run.err;
    EXPECT_EQ(run.status, 1);
}

// /KEEP takes the stop requests before it connects: they end the connect.
TEST_F(Wayland, StopRequestEndsAConnectThatWaitsWithinASecond)
{
    const FullListener full(compositor_.Runtime() / kFull);
    const ScopedEnvironment environment({{"WAYLAND_DISPLAY", kFull}});
    auto run = support::StartKelvara({"/KEEP", "day.dat"}, std::nullopt);
    std::this_thread::sleep_for(milliseconds(600));
    const auto asked = steady_clock::now();
    run->Signal(SIGTERM);
    const RunResult result = run->Finish(asked + seconds(1));
    EXPECT_NE(result.status, 128 + SIGKILL) << "still waiting a second after the stop";
    EXPECT_EQ(result.err, "");
}

// ---- names

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Compositors before wl_output 4 (wlroots 0.14) name their outputs in
// xdg-output 2 only.
TEST(WaylandOlderCompositor, ListsTheConnectorNamesOfXdgOutput)
{
    const TempFolder folder;
    TestCompositor compositor(With({"--old-versions"}, kOutputs));
    const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
    EXPECT_EQ(run.out, kListing);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// HDMI-A-1 tells its clients that it is DP-1 too: by number each is itself,
// and the name chooses the first.
struct RepeatedNameCase {
    const char* name;
    const char* which;
    const char* tableOn;  // the test output whose table is set
    const char* notOn;
};

void PrintTo(const RepeatedNameCase& c, std::ostream* os) { *os << c.name; }

class RepeatedName : public ::testing::TestWithParam<RepeatedNameCase> {
protected:
    RepeatedName() : compositor_(With(kOutputs, {"--shown-name", "HDMI-A-1=DP-1"}))
    {
        WriteBytes("day.dat", support::DumpBytes(FileRamp()));
    }

    TempFolder folder_;
    TestCompositor compositor_;
};

TEST_F(RepeatedName, IsMarkedInTheListing)
{
    const RunResult run = support::RunKelvara({"/MONITORS"}, std::nullopt);
    EXPECT_EQ(run.out, support::kBanner +
                           "1: DP-1 1920x1080+0+0 \r\n"
                           "2: VIRT-1 800x600+0+1080 \r\n"
                           "3: DP-1 1280x1024+1920+0 repeated-name \r\n" +
                           support::kEnd);
    EXPECT_EQ(run.status, 0);
}

TEST_P(RepeatedName, ChoosesTheOutputByItsPlace)
{
    const RepeatedNameCase& c = GetParam();
    auto run = support::StartKelvara({"/SET", std::string("/MONITOR:") + c.which, "day.dat"}, std::nullopt);
    EXPECT_TRUE(Eventually([&] { return compositor_.Table(c.tableOn).has_value(); })) << run->OutputSoFar();
    EXPECT_EQ(compositor_.Table(c.notOn), std::nullopt);
    run->Signal(SIGTERM);
    const RunResult result = run->Finish();
    EXPECT_TRUE(result.out.starts_with(X11Head("/SET", "day.dat", "DP-1") + support::kSetOk)) << result.out;
    EXPECT_EQ(result.status, 0);
}

// The document names the monitor as the listing does, whatever tells it
// apart inside the run.
TEST_F(RepeatedName, CheckDocumentNamesTheRepeatAsListed)
{
    const RunResult run = support::RunKelvara({"/CHECK", "/MONITOR:3", "day.dat", "/JSON"}, std::nullopt);
    EXPECT_EQ(run.out, "{\"file\":\"day.dat\",\"monitor\":\"DP-1\",\"error\":\"This display can set the Gamma "
                       "Ramp but gives no way to read it back!\"}\n");
    EXPECT_EQ(run.status, 1);
}

// The first DP-1 stays: the one kept is told apart from it, refusing its
// table and then gone.
TEST_F(RepeatedName, KeepWatchesTheRepeatItself)
{
    auto keep = support::StartKelvara({"/KEEP", "/EVERY:0.2", "/MONITOR:3", "day.dat"}, std::nullopt);
    ASSERT_TRUE(Eventually([&] { return compositor_.Table("HDMI-A-1").has_value(); })) << keep->OutputSoFar();
    compositor_.Command("fail HDMI-A-1", "HDMI-A-1 failing");
    const std::string refused = "Could not restore Gamma Ramp to device!\r\n";
    EXPECT_TRUE(Eventually([&] { return keep->OutputSoFar().ends_with(refused); })) << keep->OutputSoFar();
    compositor_.Command("remove HDMI-A-1", "HDMI-A-1 removed");
    const std::string gone = "Monitor gone: waiting for it to come back \r\n";
    EXPECT_TRUE(Eventually([&] { return keep->OutputSoFar().ends_with(gone); })) << keep->OutputSoFar();
    keep->Signal(SIGTERM);
    EXPECT_EQ(keep->Finish().status, 0);
    EXPECT_EQ(compositor_.Table("DP-1"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Wayland, RepeatedName,
                         ::testing::Values(RepeatedNameCase{"ByTheRepeatsNumber", "3", "HDMI-A-1", "DP-1"},
                                           RepeatedNameCase{"ByTheFirstsNumber", "1", "DP-1", "HDMI-A-1"},
                                           RepeatedNameCase{"ByTheName", "dp-1", "DP-1", "HDMI-A-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The compositor lists DP-1 on the right first, then HDMI-A-1 as DP-1 on
// the left: the top-left output, monitor 1, is the second of the name.
TEST(WaylandRepeatedName, DefaultMonitorIsTheTopLeftOutputThoughItsNameComesSecond)
{
    const TempFolder folder;
    TestCompositor compositor({"--output", "DP-1:1920x1080+1280+0:256", "--output", "HDMI-A-1:1280x1024+0+0:1024",
                               "--shown-name", "HDMI-A-1=DP-1"});
    WriteBytes("day.dat", support::DumpBytes(FileRamp()));
    for (const char* command : {"/SET", "/KEEP"}) {
        auto run = support::StartKelvara({command, "day.dat"}, std::nullopt);
        EXPECT_TRUE(Eventually([&] { return compositor.Table("HDMI-A-1").has_value(); })) << command;
        EXPECT_EQ(compositor.Table("DP-1"), std::nullopt) << command;
        run->Signal(SIGTERM);
        EXPECT_EQ(run->Finish().status, 0) << command;
        EXPECT_TRUE(Eventually([&] { return !compositor.Table("HDMI-A-1").has_value(); }));
    }
}

// ---- a compositor without the gamma control

TEST(WaylandWithoutGammaControl, SaysSoAndFallsBackToX11)
{
    const TempFolder folder;
    TestCompositor compositor({"--no-gamma-manager", "--output", "DP-1:1920x1080+0+0:256"});
    WriteBytes("day.dat", support::DumpBytes(FileRamp()));
    const RunResult run = support::RunKelvara({"/SET", "day.dat"}, std::nullopt);
    EXPECT_TRUE(run.err.starts_with("kelvara: the Wayland compositor '" + kSocket +
                                    "' offers no gamma control (wlr-gamma-control-unstable-v1)\n"))
        << run.err;
    EXPECT_NE(run.err.find("X display"), std::string::npos) << "then X11 says why it cannot serve: " << run.err;
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace kelvara::wayland
