// The Plasma backend's output profile calls, one run at a time
// (kelvara-test-plasma-profile), against kelvara-test-kwin (TestKwin.h),
// whose log records every ICC profile path and colour source a
// configuration carries and how its apply was answered.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestKwin.h"
#include "support/KelvaraRun.h"
#include "support/TempFolder.h"

namespace kelvara::plasma {
namespace {

using std::chrono::seconds;
using support::Eventually;
using support::Launch;
using support::Process;
using support::RunResult;

namespace fs = std::filesystem;

// The driver's statuses beside 0 (done) and 1 (refused).
constexpr int kStopped = 3;
constexpr int kNoLoader = 4;

const std::string kProfile = "/home/user/.local/share/icc/kelvara-DP-1.icc";

std::unique_ptr<Process> Start(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{KELVARA_TEST_PLASMA_PROFILE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<Process>(argv, std::nullopt);
}

RunResult RunDriver(const std::vector<std::string>& arguments) { return Start(arguments)->Finish(seconds(30)); }

const std::string kRefusal =
    "kelvara: KWin takes no ICC profile for an output here: its output management (kde_output_management_v2) is "
    "version %, and the ICC profile request came with version 6, in Plasma 6; the KWin of Plasma 5 applies no ICC "
    "profile on Wayland and takes no Gamma Ramp from programs, so nothing keeps a calibration in this session (a "
    "Plasma session on X11 does: there Kelvara hands it to colord, or /KEEP holds it)\n";

std::string RefusalAt(int version)
{
    std::string line = kRefusal;
    line.replace(line.find('%'), 1, std::to_string(version));
    return line;
}

// ---- assigning

// The manager's version decides what a configuration may carry: the ICC
// profile path from 6 on, the colour source from 8 on; a request newer
// than the manager is a protocol error that ends the connection.
struct VersionCase {
    const char* name;
    std::string managementVersion;
    std::string deviceVersion;
    std::vector<std::string> configured;
    std::string told;  // what the output tells afterwards
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class AssignsAtVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AssignsAtVersion, TheProfileAndWhereTheManagerHasItTheSource)
{
    const VersionCase& c = GetParam();
    TestKwin kwin({"--management-version", c.managementVersion, "--device-version", c.deviceVersion});
    const RunResult set = RunDriver({"set", "DP-1", kProfile, "ICC"});
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(kwin.Configured(), c.configured);
    const RunResult get = RunDriver({"get", "DP-1"});
    EXPECT_EQ(get.out, c.told);
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(kwin.Errors(), "") << "no protocol error";
}

INSTANTIATE_TEST_SUITE_P(
    Versions, AssignsAtVersion,
    ::testing::Values(
        VersionCase{"Plasma60", "6", "5", {"DP-1 icc " + kProfile, "apply applied"}, kProfile + "\n-\n"},
        VersionCase{"Management7", "7", "6", {"DP-1 icc " + kProfile, "apply applied"}, kProfile + "\n-\n"},
        VersionCase{"Plasma61", "8", "7", {"DP-1 icc " + kProfile, "DP-1 source 1", "apply applied"},
                    kProfile + "\nICC\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputProfile, ReadsTheProfileAndSourceEachOutputHas)
{
    TestKwin kwin({});
    const RunResult hdmi = RunDriver({"get", "HDMI-A-1"});
    EXPECT_EQ(hdmi.out, kOldProfile + "\nICC\n");
    EXPECT_EQ(hdmi.status, 0);
    const RunResult dp = RunDriver({"get", "DP-1"});
    EXPECT_EQ(dp.out, "\nsRGB\n");
    EXPECT_EQ(dp.status, 0);
}

// What /UNINSTALL does: the output gets back what it had, here no profile
// and the sRGB source.
TEST(OutputProfile, AnEmptyPathEndsTheAssignment)
{
    TestKwin kwin({});
    const RunResult set = RunDriver({"set", "HDMI-A-1", "", "sRGB"});
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(kwin.Configured(), (std::vector<std::string>{"HDMI-A-1 icc ", "HDMI-A-1 source 0", "apply applied"}));
    EXPECT_EQ(RunDriver({"get", "HDMI-A-1"}).out, "\nsRGB\n");
}

// ---- installing and uninstalling, each a run of its own

const std::string kSecondProfile = "/home/user/.local/share/icc/kelvara-DP-1-2.icc";
const std::string kUsersProfile = "/home/user/.local/share/icc/chosen.icc";

// The records an install left, by name.
std::vector<std::string> Records(const TestKwin& kwin)
{
    std::vector<std::string> names;
    if (fs::exists(kwin.StateHome() / "kelvara/plasma")) {
        for (const auto& entry : fs::directory_iterator(kwin.StateHome() / "kelvara/plasma")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// "HDMI-A-1" in hex.
const std::string kHdmiRecord = "48444d492d412d31.earlier";

struct InstallCase {
    const char* name;
    std::vector<std::vector<std::string>> runs;  // before the uninstall, each to succeed
    std::string uninstalled;                     // the profile the uninstall ends
    std::string toldAfter;                       // what HDMI-A-1 tells after it
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class Uninstall : public ::testing::TestWithParam<InstallCase> {};

TEST_P(Uninstall, GivesBackWhatTheOutputHadBeforeKelvara)
{
    const InstallCase& c = GetParam();
    TestKwin kwin({});
    for (const std::vector<std::string>& arguments : c.runs) {
        const RunResult run = RunDriver(arguments);
        ASSERT_EQ(run.err, "");
        ASSERT_EQ(run.status, 0);
    }
    const RunResult uninstall = RunDriver({"uninstall", "HDMI-A-1", c.uninstalled});
    EXPECT_EQ(uninstall.err, "");
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(RunDriver({"get", "HDMI-A-1"}).out, c.toldAfter);
    EXPECT_EQ(Records(kwin), std::vector<std::string>{}) << "the record goes with the uninstall";
}

INSTANTIATE_TEST_SUITE_P(
    Histories, Uninstall,
    ::testing::Values(
        InstallCase{"OneInstall", {{"install", "HDMI-A-1", kProfile}}, kProfile, kOldProfile + "\nICC\n"},
        // The second install finds the first one's profile: what the output
        // had before that is what goes back.
        InstallCase{"TwoInstalls",
                    {{"install", "HDMI-A-1", kProfile}, {"install", "HDMI-A-1", kSecondProfile}},
                    kSecondProfile,
                    kOldProfile + "\nICC\n"},
        // The user chose another profile after the first install: that one
        // is what the second install found.
        InstallCase{"ChangedBetween",
                    {{"install", "HDMI-A-1", kProfile},
                     {"set", "HDMI-A-1", kUsersProfile, "ICC"},
                     {"install", "HDMI-A-1", kSecondProfile}},
                    kSecondProfile,
                    kUsersProfile + "\nICC\n"},
        // Assigned by hand, with nothing kept: KWin's own default.
        InstallCase{"NothingKept", {{"set", "HDMI-A-1", kProfile, "ICC"}}, kProfile, "\nsRGB\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputProfile, AnInstallAssignsTheProfileAndKeepsWhatTheOutputHad)
{
    TestKwin kwin({});
    const RunResult install = RunDriver({"install", "HDMI-A-1", kProfile});
    EXPECT_EQ(install.err, "");
    EXPECT_EQ(install.status, 0);
    EXPECT_EQ(RunDriver({"get", "HDMI-A-1"}).out, kProfile + "\nICC\n");
    EXPECT_EQ(kwin.Configured(),
              (std::vector<std::string>{"HDMI-A-1 icc " + kProfile, "HDMI-A-1 source 1", "apply applied"}));
    EXPECT_EQ(support::ReadBytes(kwin.StateHome() / "kelvara/plasma" / kHdmiRecord),
              "kelvara-plasma-earlier 1\n1\n1\n" + std::to_string(kOldProfile.size()) + "\n" + kOldProfile + "\n" +
                  std::to_string(kProfile.size()) + "\n" + kProfile + "\n");
}

// A refused install leaves the output and the records as they were.
TEST(OutputProfile, ARefusedInstallKeepsNoRecord)
{
    TestKwin kwin({"--answer", "failed"});
    const RunResult install = RunDriver({"install", "HDMI-A-1", kProfile});
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(Records(kwin), std::vector<std::string>{});
}

// Where the record cannot be written, nothing is assigned: an uninstall
// could not give the output back what it had.
TEST(OutputProfile, AnInstallThatCannotKeepTheRecordAssignsNothing)
{
    TestKwin kwin({});
    support::WriteBytes(kwin.StateHome(), "not a folder");
    const RunResult install = RunDriver({"install", "HDMI-A-1", kProfile});
    EXPECT_EQ(install.err, "kelvara: cannot keep the profile output 'HDMI-A-1' had: no folder for it (" +
                               kwin.StateHome().string() + "/kelvara/plasma)\n");
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(kwin.Configured(), std::vector<std::string>{});
}

// A record that is not whole, or more than one, is not believed: the
// uninstall gives KWin's own default.
struct BrokenCase {
    const char* name;
    std::string (*broken)(const std::string& whole);
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenRecord : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenRecord, IsNotBelieved)
{
    TestKwin kwin({});
    ASSERT_EQ(RunDriver({"install", "HDMI-A-1", kProfile}).status, 0);
    const fs::path record = kwin.StateHome() / "kelvara/plasma" / kHdmiRecord;
    const std::string whole = support::ReadBytes(record);
    ASSERT_TRUE(whole.starts_with("kelvara-plasma-earlier 1\n1\n1\n")) << "the source ICC, as the test expects";
    support::WriteBytes(record, GetParam().broken(whole));
    const RunResult uninstall = RunDriver({"uninstall", "HDMI-A-1", kProfile});
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(RunDriver({"get", "HDMI-A-1"}).out, "\nsRGB\n");
}

INSTANTIATE_TEST_SUITE_P(
    Records, BrokenRecord,
    ::testing::Values(
        BrokenCase{"CutShort", [](const std::string& whole) { return whole.substr(0, whole.size() - 3); }},
        BrokenCase{"BytesAfter", [](const std::string& whole) { return whole + "x"; }},
        BrokenCase{"AnotherHead", [](const std::string& whole) { return "kelvarb" + whole.substr(7); }},
        BrokenCase{"NoSuchSource",
                   [](const std::string& whole) { return whole.substr(0, 27) + "7" + whole.substr(28); }}),
    [](const auto& info) { return std::string(info.param.name); });

// An output whose profile is another's now: nothing of the install's is
// there to end, and nothing is sent.
TEST(OutputProfile, AnUninstallLeavesAnotherProfileAlone)
{
    TestKwin kwin({});
    const RunResult uninstall = RunDriver({"uninstall", "HDMI-A-1", kProfile});
    EXPECT_EQ(uninstall.err, "kelvara: output 'HDMI-A-1' has no profile of Kelvara's to end: KWin applies '" +
                                 kOldProfile + "' to it\n");
    EXPECT_EQ(uninstall.status, 1);
    EXPECT_EQ(kwin.Configured(), std::vector<std::string>{});
}

// ---- KWin's answers

// A failed configuration changed nothing: the run says so and fails, and
// the output keeps its profile. An answer held back is waited for: a run
// that took the round trip for the answer would call the later `failed` a
// success.
struct AnswerCase {
    const char* name;
    std::vector<std::string> options;
    std::string err;
    int status;
    std::string told;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answered : public ::testing::TestWithParam<AnswerCase> {};

const std::string kRefused = "kelvara: KWin refused the ICC profile '" + kProfile +
                             "' for output 'HDMI-A-1': the output keeps the profile it had\n";

TEST_P(Answered, TheRunEndsAsKwinAnswered)
{
    const AnswerCase& c = GetParam();
    TestKwin kwin(c.options);
    const RunResult set = RunDriver({"set", "HDMI-A-1", kProfile, "ICC"});
    EXPECT_EQ(set.err, c.err);
    EXPECT_EQ(set.status, c.status);
    EXPECT_EQ(RunDriver({"get", "HDMI-A-1"}).out, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Answered,
    ::testing::Values(AnswerCase{"Failed", {"--answer", "failed"}, kRefused, 1, kOldProfile + "\nICC\n"},
                      AnswerCase{"FailedLate", {"--answer", "failed", "--answer-delay", "400"}, kRefused, 1,
                                 kOldProfile + "\nICC\n"},
                      AnswerCase{"AppliedLate", {"--answer-delay", "400"}, "", 0, kProfile + "\nICC\n"},
                      AnswerCase{"AppliedButNotInForce",
                                 {"--misreport"},
                                 "kelvara: KWin applied the ICC profile '" + kProfile +
                                     "' for output 'HDMI-A-1', yet the output reports '" + kOldProfile + "'\n",
                                 1,
                                 kOldProfile + "\nICC\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// KWin that never answers: the run gives up at the deadline of 5 seconds.
TEST(OutputProfile, AnApplyLeftUnansweredEndsAtTheDeadline)
{
    TestKwin kwin({"--answer", "none"});
    const auto began = std::chrono::steady_clock::now();
    const RunResult set = RunDriver({"set", "DP-1", kProfile, "ICC"});
    EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(15));
    EXPECT_FALSE(set.hung);
    EXPECT_EQ(set.err, "kelvara: the Wayland compositor '" + kSocket + "' did not answer within 5 seconds\n");
    EXPECT_EQ(set.status, 1);
}

// A stop request ends the wait for KWin's answer at once, with no line.
TEST(OutputProfile, AStopRequestEndsTheWaitForTheAnswer)
{
    TestKwin kwin({"--answer", "none"});
    auto run = Start({"set", "DP-1", kProfile, "ICC"});
    ASSERT_TRUE(Eventually([&] {
        const std::vector<std::string> configured = kwin.Configured();
        return !configured.empty() && configured.back() == "apply unanswered";
    }));
    run->Signal(SIGTERM);
    const RunResult set = run->Finish(seconds(3));
    EXPECT_FALSE(set.hung) << "a stop request is heard within a second";
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.status, kStopped) << "the run knows a stop cut it short";
}

// A KWin that stops answering before it has told its globals: the first
// round trip ends at the deadline, or at once on a stop request.
TEST(OutputProfile, AFrozenKwinEndsTheRunAtTheDeadline)
{
    TestKwin kwin({});
    kwin.Signal(SIGSTOP);
    const auto began = std::chrono::steady_clock::now();
    const RunResult takes = RunDriver({"takes"});
    EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(15));
    EXPECT_EQ(takes.err, "kelvara: the Wayland compositor '" + kSocket + "' did not answer within 5 seconds\n");
    EXPECT_EQ(takes.status, 1);
}

TEST(OutputProfile, AStopRequestEndsTheWaitForAFrozenKwin)
{
    TestKwin kwin({});
    kwin.Signal(SIGSTOP);
    auto run = Start({"takes"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run->Signal(SIGINT);
    const RunResult takes = run->Finish(seconds(3));
    EXPECT_FALSE(takes.hung) << "a stop request is heard within a second";
    EXPECT_EQ(takes.err, "");
    EXPECT_EQ(takes.status, kStopped) << "the run knows a stop cut it short";
}

// ---- refusals

// Before version 6 the manager has no ICC profile request (KWin 5.27
// offers 3): nothing is sent, and the run says what this Plasma allows.
class RefusedAtVersion : public ::testing::TestWithParam<int> {};

TEST_P(RefusedAtVersion, NothingIsSentAndTheRunSaysWhy)
{
    const int version = GetParam();
    TestKwin kwin({"--management-version", std::to_string(version), "--device-version", "2"});
    const RunResult takes = RunDriver({"takes"});
    EXPECT_EQ(takes.err, RefusalAt(version));
    EXPECT_EQ(takes.status, kNoLoader);
    const RunResult install = RunDriver({"install", "DP-1", kProfile});
    EXPECT_EQ(install.out, "");
    EXPECT_EQ(install.err, RefusalAt(version));
    EXPECT_EQ(install.status, kNoLoader);
    EXPECT_EQ(kwin.Configured(), std::vector<std::string>{});
    EXPECT_EQ(kwin.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(ManagementVersions, RefusedAtVersion, ::testing::Values(3, 5));

TEST(OutputProfile, AKwinOfTwoVersionsTakesProfiles)
{
    TestKwin kwin({"--management-version", "6", "--device-version", "5"});
    const RunResult takes = RunDriver({"takes"});
    EXPECT_EQ(takes.err, "");
    EXPECT_EQ(takes.status, 0);
}

TEST(OutputProfile, ACompositorWithoutOutputManagementTakesNone)
{
    TestKwin kwin({"--no-management"});
    const RunResult set = RunDriver({"set", "DP-1", kProfile, "ICC"});
    EXPECT_EQ(set.err, "kelvara: the Wayland compositor '" + kSocket +
                           "' offers no output management (kde_output_management_v2): no ICC profile can be "
                           "assigned to its outputs\n");
    EXPECT_EQ(set.status, kNoLoader);
}

// Devices before version 5 do not tell their profile (KWin 5.27's are 2).
TEST(OutputProfile, AnOutputThatDoesNotTellItsProfileIsNotGuessed)
{
    TestKwin kwin({"--management-version", "3", "--device-version", "2"});
    const RunResult get = RunDriver({"get", "DP-1"});
    EXPECT_EQ(get.out, "");
    EXPECT_EQ(get.err,
              "kelvara: KWin does not tell the ICC profile of output 'DP-1' (its output device is version 2, before "
              "5)\n");
    EXPECT_EQ(get.status, 1);
}

TEST(OutputProfile, AnOutputKwinDoesNotHaveIsNamed)
{
    TestKwin kwin({});
    const RunResult set = RunDriver({"set", "VGA-1", kProfile, "ICC"});
    EXPECT_EQ(set.err, "kelvara: KWin has no output 'VGA-1'\n");
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(kwin.Configured(), std::vector<std::string>{});
}

// Names and paths come from KWin and the user: a control byte reaches the
// terminal escaped, as every line of others' bytes escapes it.
TEST(OutputProfile, OthersBytesAreEscapedInTheLines)
{
    TestKwin kwin({"--answer", "failed"});
    const RunResult set = RunDriver({"set", "HDMI-A-1", "/tmp/\x1b[2Jx.icc", "ICC"});
    EXPECT_EQ(set.err,
              "kelvara: KWin refused the ICC profile '/tmp/\\x1B[2Jx.icc' for output 'HDMI-A-1': the output keeps the "
              "profile it had\n");
    EXPECT_EQ(set.status, 1);
}

// No compositor behind WAYLAND_DISPLAY.
TEST(OutputProfile, NoCompositorIsSaidOnce)
{
    char folder[] = "/tmp/kelvara-kwin.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("WAYLAND_DISPLAY", "kelvara-no-kwin", 1);
    const RunResult set = RunDriver({"set", "DP-1", kProfile, "ICC"});
    EXPECT_EQ(set.err, "kelvara: cannot connect to the Wayland compositor 'kelvara-no-kwin': No such file or directory\n");
    EXPECT_EQ(set.status, 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvara::plasma
