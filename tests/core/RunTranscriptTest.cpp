// Whole runs on the fake display and real files, compared byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/RunCapture.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

// The rows of DistinctRamp(), LinearRamp(257) and the zero ramp.
ListingRow DistinctRows(int i) { return {3 * i, 3 * i + 1, 65535 - 3 * i}; }
ListingRow LinearRows(int i) { return {257 * i, 257 * i, 257 * i}; }
ListingRow ZeroRows(int) { return {0, 0, 0}; }

struct TranscriptCase {
    TranscriptCase(const char* name, std::vector<std::optional<std::string>> arguments, std::function<void()> arrange,
                   std::function<std::string()> expected, int status, std::string errors = "")
        : name(name), arguments(std::move(arguments)), arrange(std::move(arrange)), expected(std::move(expected)),
          status(status), errors(std::move(errors))
    {
    }
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::function<void()> arrange;  // set up the fakes and the folder
    std::function<std::string()> expected;
    int status;
    std::string errors;  // what the run writes to standard error
};

void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

class RunTranscript : public ::testing::TestWithParam<TranscriptCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = DistinctRamp();
    }
    TempFolder folder;
};

TEST_P(RunTranscript, PrintsExactlyAndEndsWithStatus)
{
    const TranscriptCase& c = GetParam();
    if (c.arrange) {
        c.arrange();
    }
    const RunResult result = RunWithFakes(c.arguments);
    EXPECT_EQ(result.output, c.expected());
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls) << "the screen context is released on every path";
    EXPECT_EQ(Files().openFiles, 0) << "every file is closed";
}

std::string NoneRun(const std::string& shownWord)
{
    return Head(shownWord) + ListingOf(ZeroRows) + kEnd;
}

// A load that the screen does not take still lists what the file held.
std::string RefusedLoad()
{
    return Head("/SET") + kSetRefused + kIcmOn + ListingOf(LinearRows) + kEnd;
}

const std::string kLongName(256, 'n');
const std::string kLongestName(255, 'n');

INSTANTIATE_TEST_SUITE_P(
    Runs, RunTranscript,
    ::testing::Values(
        TranscriptCase{"NoArguments", {}, nullptr, [] { return kBanner + kUsage; }, 0},
        TranscriptCase{"List", {"/LIST"}, nullptr, [] { return NoneRun("/LIST"); }, 0, UnknownWord("/LIST")},
        TranscriptCase{"EmptyWord", {""}, nullptr, [] { return NoneRun(""); }, 0, UnknownWord("")},
        TranscriptCase{"WordWithSuffix", {"/SETX"}, nullptr, [] { return NoneRun("/SETX"); }, 0, UnknownWord("/SETX")},
        TranscriptCase{"WordCutShort", {"/se"}, nullptr, [] { return NoneRun("/SE"); }, 0, UnknownWord("/SE")},
        TranscriptCase{"WordWithoutSlash", {"set"}, nullptr, [] { return NoneRun("SET"); }, 0, UnknownWord("SET")},
        TranscriptCase{"WordWithDash", {"-SET"}, nullptr, [] { return NoneRun("-SET"); }, 0, UnknownWord("-SET")},
        TranscriptCase{"WordWithLeadingSpace", {" /SET"}, nullptr, [] { return NoneRun(" /SET"); }, 0,
                       UnknownWord(" /SET")},
        TranscriptCase{"WordWithSpaceAndText", {"/SET now"}, nullptr, [] { return NoneRun("/SET NOW"); }, 0,
                       UnknownWord("/SET NOW")},
        TranscriptCase{"NonAsciiBytesStay", {"/s\xC3\xA9t-\xFF"}, nullptr, [] { return NoneRun("/S\xC3\xA9T-\xFF"); },
                       0, UnknownWord("/S\xC3\xA9T-\xFF")},
        TranscriptCase{"WordOf45BytesIsCutTo39",
                       {"/write-" + std::string(38, 'x')},
                       nullptr,
                       [] { return NoneRun("/WRITE-" + std::string(32, 'X')); },
                       0,
                       UnknownWord("/WRITE-" + std::string(32, 'X'))},
        TranscriptCase{"WordThatCannotBeConverted", {std::nullopt}, nullptr, [] { return NoneRun(""); }, 0,
                       UnknownWord("")},
        TranscriptCase{"HelpWordCutShort", {"/HEL"}, nullptr, [] { return NoneRun("/HEL"); }, 0, UnknownWord("/HEL")},
        TranscriptCase{"HelpWordWithSuffix", {"--helpme"}, nullptr, [] { return NoneRun("--HELPME"); }, 0,
                       UnknownWord("--HELPME")},
        TranscriptCase{"HelpWithOneDash", {"-help"}, nullptr, [] { return NoneRun("-HELP"); }, 0,
                       UnknownWord("-HELP")},
        TranscriptCase{"VersionWithOneDash", {"-version"}, nullptr, [] { return NoneRun("-VERSION"); }, 0,
                       UnknownWord("-VERSION")},
        TranscriptCase{"VersionWordWithSuffix", {"/VERSIONS"}, nullptr, [] { return NoneRun("/VERSIONS"); }, 0,
                       UnknownWord("/VERSIONS")},
        TranscriptCase{"QuestionMarkAlone", {"?"}, nullptr, [] { return NoneRun("?"); }, 0, UnknownWord("?")},
        TranscriptCase{"Help", {"/?"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"HelpWord", {"/help"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"HelpWordInMixedCase", {"/HeLp"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"DashH", {"-h"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"DashUpperH", {"-H"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"DoubleDashHelp", {"--help"}, nullptr, [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"HelpIgnoresFurtherArguments", {"/?", "/SET", "/MONITOR:"}, nullptr,
                       [] { return kBanner + kHelp; }, 0},
        TranscriptCase{"Write",
                       {"/write"},
                       nullptr,
                       [] {
                           return Head("/WRITE") + kGotRamp + kWroteFile + ListingOf(DistinctRows) + kEnd;
                       },
                       0},
        TranscriptCase{"WriteNamedFileIgnoresFurtherArguments",
                       {"/Write", "my ramp.bin", "extra"},
                       nullptr,
                       [] {
                           return Head("/WRITE", "my ramp.bin") + kGotRamp + kWroteFile + ListingOf(DistinctRows) +
                                  kEnd;
                       },
                       0},
        TranscriptCase{"Set",
                       {"/Set", "saved.dat"},
                       [] { WriteBytes("saved.dat", DumpBytes(LinearRamp(257))); },
                       [] {
                           return Head("/SET", "saved.dat") + kFakeSetLines + ListingOf(LinearRows) + kEnd;
                       },
                       0},
        TranscriptCase{"WriteWhenTheScreenRampCannotBeRead",
                       {"/WRITE"},
                       [] { Display().getRampFails = true; },
                       [] { return Head("/WRITE") + kNotRead; },
                       1},
        TranscriptCase{"WriteIntoMissingFolder",
                       {"/WRITE", "no/such/folder/ramp.dat"},
                       nullptr,
                       [] {
                           return Head("/WRITE", "no/such/folder/ramp.dat") + kGotRamp + NotCreated(2);
                       },
                       1,
                       FileCause("no/such/folder/ramp.dat", NoSuchFolder("the folder 'no/such/folder'"))},
        TranscriptCase{"WriteThatFails",
                       {"/WRITE"},
                       [] { Files().writeFails = true; },
                       [] {
                           return Head("/WRITE") + kGotRamp + kWriteError + ListingOf(DistinctRows) + kEnd;
                       },
                       1,
                       FileCause("ClorsRamp.dat", kFull)},
        TranscriptCase{"WriteThatFallsShort",
                       {"/WRITE"},
                       [] { Files().writeLimit = 1000; },
                       [] {
                           return Head("/WRITE") + kGotRamp + kWriteError + ListingOf(DistinctRows) + kEnd;
                       },
                       1},
        TranscriptCase{"WriteThatCannotBeFlushed",
                       {"/WRITE"},
                       [] { Files().flushFails = true; },
                       [] {
                           return Head("/WRITE") + kGotRamp + kWriteError + ListingOf(DistinctRows) + kEnd;
                       },
                       1},
        TranscriptCase{"WriteThatCannotBeMovedOverTheDump",
                       {"/WRITE"},
                       [] { Files().moveFails = true; },
                       [] {
                           return Head("/WRITE") + kGotRamp + kWriteError + ListingOf(DistinctRows) + kEnd;
                       },
                       1},
        TranscriptCase{"WriteWhenTheNewFileCannotBeCreated",
                       {"/WRITE"},
                       [] { Files().createNewFails = true; },
                       [] {
                           return Head("/WRITE") + kGotRamp + NotCreated(13);
                       },
                       1,
                       FileCause("ClorsRamp.dat", NoNewFileIn("the current folder"))},
        TranscriptCase{"WriteToAFolder",
                       {"/WRITE", "folder"},
                       [] { std::filesystem::create_directory("folder"); },
                       [] { return Head("/WRITE", "folder") + kGotRamp + kNotRegular; },
                       1},
        TranscriptCase{"WriteToADevice",
                       {"/WRITE", "/dev/null"},
                       nullptr,
                       [] { return Head("/WRITE", "/dev/null") + kGotRamp + kNotRegular; },
                       1},
        TranscriptCase{"SetOfMissingFile",
                       {"/SET", "missing.dat"},
                       nullptr,
                       [] { return Head("/SET", "missing.dat") + NotOpened(2); },
                       1,
                       FileCause("missing.dat", kNoSuchFile)},
        TranscriptCase{"SetWhenTheReadFails",
                       {"/SET"},
                       [] {
                           WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(257)));
                           Files().readFails = true;
                       },
                       [] { return Head("/SET") + kReadError; },
                       1},
        TranscriptCase{"SetOfShortFile",
                       {"/SET"},
                       [] { WriteBytes("ClorsRamp.dat", std::string(1000, '\x7f')); },
                       [] { return Head("/SET") + kNotADump; },
                       1,
                       NotADumpCause("ClorsRamp.dat", "1000")},
        TranscriptCase{"SetOfAFolder",
                       {"/SET", "folder"},
                       [] { std::filesystem::create_directory("folder"); },
                       [] { return Head("/SET", "folder") + kNotRegular; },
                       1},
        TranscriptCase{"SetOfADevice",
                       {"/SET", "/dev/null"},
                       nullptr,
                       [] { return Head("/SET", "/dev/null") + kNotRegular; },
                       1},
        TranscriptCase{"SetOfAZeroGreenPlane",
                       {"/SET"},
                       [] {
                           GammaRamp ramp = DistinctRamp();
                           ramp.green.fill(0);
                           WriteBytes("ClorsRamp.dat", DumpBytes(ramp));
                       },
                       [] {
                           return Head("/SET") + ZeroPlane("green");
                       },
                       1},
        TranscriptCase{"SetOfAllZerosNamesRed",
                       {"/SET"},
                       [] { WriteBytes("ClorsRamp.dat", std::string(1536, '\0')); },
                       [] {
                           return Head("/SET") + ZeroPlane("red");
                       },
                       1},
        TranscriptCase{"SetThatTheScreenKeeps257Off",
                       {"/SET"},
                       [] {
                           WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(257)));
                           Display().setRampDrift = 257;
                       },
                       [] {
                           return Head("/SET") + kFakeSetLines + ListingOf(LinearRows) + kEnd;
                       },
                       0},
        TranscriptCase{"SetThatTheScreenKeeps258Off",
                       {"/SET"},
                       [] {
                           WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(257)));
                           Display().setRampDrift = 258;
                       },
                       RefusedLoad,
                       1},
        TranscriptCase{"SetWhenTheScreenRefuses",
                       {"/SET"},
                       [] {
                           WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(257)));
                           Display().setRampFails = true;
                       },
                       RefusedLoad,
                       1},
        TranscriptCase{"SetThatTheScreenIgnores",
                       {"/SET"},
                       [] {
                           WriteBytes("ClorsRamp.dat", DumpBytes(LinearRamp(257)));
                           Display().setRampIgnored = true;
                       },
                       RefusedLoad,
                       1},
        TranscriptCase{"NameOf256BytesIsRefused",
                       {"/WRITE", kLongName},
                       nullptr,
                       [] {
                           return kBanner + WordLine("/WRITE") + "Dump file name is longer than 255 bytes!\r\n";
                       },
                       1},
        TranscriptCase{"NameThatCannotBeConverted",
                       {"/SET", std::nullopt},
                       nullptr,
                       [] {
                           return kBanner + WordLine("/SET") +
                                  "Dump file name cannot be written in the code page of this system!\r\n";
                       },
                       1},
        TranscriptCase{"NameOf255BytesIsKept",
                       {"/WRITE", kLongestName},
                       nullptr,
                       [] {
                           return Head("/WRITE", kLongestName) + kGotRamp + kWroteFile + ListingOf(DistinctRows) + kEnd;
                       },
                       0},
        TranscriptCase{"NoScreen",
                       {"/WRITE"},
                       [] { Display().screenAvailable = false; },
                       [] {
                           return Opening("/WRITE") + kCmmUsed + kIcmOff + ProfileLine(kNoProfile) + kNotRead;
                       },
                       1}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) { return std::string(info.param.name); });

class VersionRun : public RunTranscript {};

TEST_P(VersionRun, PrintsTheBannerAndTheVersion)
{
    const RunResult result = RunWithFakes(GetParam().arguments);
    ASSERT_TRUE(result.output.starts_with(kBanner)) << result.output;
    EXPECT_TRUE(std::regex_match(result.output.substr(kBanner.size()),
                                 std::regex(VersionLinePattern(KELVARA_EXPECTED_VERSION, KELVARA_FROM_A_CHECKOUT))))
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Display().getDcCalls, 0) << "no screen is taken";
}

INSTANTIATE_TEST_SUITE_P(Words, VersionRun,
                         ::testing::Values(TranscriptCase{"Version", {"/VERSION"}, nullptr, nullptr, 0},
                                           TranscriptCase{"VersionInLowerCase", {"/version"}, nullptr, nullptr, 0},
                                           TranscriptCase{"DoubleDashVersion", {"--version"}, nullptr, nullptr, 0},
                                           TranscriptCase{"VersionIgnoresFurtherArguments",
                                                          {"--Version", "x.dat"}, nullptr, nullptr, 0}),
                         [](const ::testing::TestParamInfo<TranscriptCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvara::fake
