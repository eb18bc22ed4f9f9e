// Others' text on a line: the escaping and the cut of ShownText, and whole
// runs on the fakes whose monitor names and profile names carry line ends,
// terminal escapes and bytes of no UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ShownText.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeProfileCalls.h"
#include "fakes/RunCapture.h"
#include "support/ExpectedLines.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

struct ShownCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, EscapesControlsAndBytesOfNoUtf8AndCutsAtTheLimit)
{
    EXPECT_EQ(ShownText(GetParam().text, GetParam().limit), GetParam().shown);
}

// The expected texts spell each escape out: a backslash, 'x', two upper-case hex digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, Shown,
    ::testing::Values(
        ShownCase{"Printable", "DP-1 Dell U2412M", 256, "DP-1 Dell U2412M"},
        ShownCase{"Empty", "", 256, ""},
        ShownCase{"BackslashesStay", "\\\\.\\DISPLAY1", 256, "\\\\.\\DISPLAY1"},
        ShownCase{"Utf8Stays", "\xC3\x89" "cran \xE2\x82\xAC \xF0\x9F\x96\xA5", 256,
                  "\xC3\x89" "cran \xE2\x82\xAC \xF0\x9F\x96\xA5"},
        ShownCase{"LineEnds", "a\r\nb\nc", 256, "a\\x0D\\x0Ab\\x0Ac"},
        ShownCase{"TerminalEscape", "\x1B]0;owned\x07\x1B[2J", 256, "\\x1B]0;owned\\x07\\x1B[2J"},
        ShownCase{"TabNulAndDelete", std::string("t\tn\0d\x7F", 6), 256, "t\\x09n\\x00d\\x7F"},
        // U+009B, the one-character Control Sequence Introducer, and U+0085, a line end.
        ShownCase{"C1Controls", "x\xC2\x9B" "31m\xC2\x85y", 256, "x\\xC2\\x9B31m\\xC2\\x85y"},
        ShownCase{"FirstPrintableAfterC1", "\xC2\xA0", 256, "\xC2\xA0"},
        ShownCase{"StrayBytes", "a\xFF" "b\x80" "c", 256, "a\\xFFb\\x80c"},
        ShownCase{"SequenceCutShort", "a\xE2\x82", 256, "a\\xE2\\x82"},
        ShownCase{"SequenceBrokenBeforeItsEnd", "\xE2\x82" "b", 256, "\\xE2\\x82b"},
        ShownCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", 256, "\\xC0\\xAF\\xE0\\x80\\xAF"},
        ShownCase{"Surrogate", "\xED\xA0\x80", 256, "\\xED\\xA0\\x80"},
        ShownCase{"PastUnicode", "\xF4\x90\x80\x80", 256, "\\xF4\\x90\\x80\\x80"},
        ShownCase{"LastOfUnicode", "\xF4\x8F\xBF\xBF", 256, "\xF4\x8F\xBF\xBF"},
        ShownCase{"CutAtTheLimit", "abcdefgh", 5, "abcde"},
        ShownCase{"AtTheLimitNothingIsCut", "abcde", 5, "abcde"},
        // "ab€": the euro sign's three bytes lie across the limit of 3 and 4.
        ShownCase{"CharacterAcrossTheLimitIsLeftOut", "ab\xE2\x82\xAC", 3, "ab"},
        ShownCase{"CharacterAcrossTheLimitOfFour", "ab\xE2\x82\xAC", 4, "ab"},
        ShownCase{"CharacterEndingAtTheLimitStays", "ab\xE2\x82\xAC" "d", 5, "ab\xE2\x82\xAC"},
        // The byte past the limit is a stray continuation: the euro sign before it is whole.
        ShownCase{"StrayContinuationPastTheLimit", "ab\xE2\x82\xAC\x80", 5, "ab\xE2\x82\xAC"},
        ShownCase{"EscapesAfterTheCut", "\r\r\r\r", 2, "\\x0D\\x0D"}),
    [](const auto& info) { return std::string(info.param.name); });

class OthersText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().monitors = {{MonitorInfo{"DP-1\r\nEvil", 0, 0, 1024, 768, 256, true}, LinearRamp(3)},
                              {MonitorInfo{"HDMI\x1B[2J\xFF", 1024, 0, 800, 600, 256, false}, LinearRamp(2)}};
    }
    TempFolder folder;
};

TEST_F(OthersText, MonitorsShowsTheNamesEscaped)
{
    const RunResult run = RunWithFakes({"/MONITORS"});
    EXPECT_EQ(run.output, kBanner +
                              "1: DP-1\\x0D\\x0AEvil 1024x768+0+0 gamma 256 primary \r\n"
                              "2: HDMI\\x1B[2J\\xFF 800x600+1024+0 gamma 256 \r\n" +
                              kEnd);
    EXPECT_EQ(run.status, 0);
}

TEST_F(OthersText, TheUsedMonitorLineShowsTheNameEscaped)
{
    const RunResult run = RunWithFakes({"/WRITE", "/MONITOR:2", "saved.dat"});
    EXPECT_EQ(run.output, Head("/WRITE", "saved.dat", "HDMI\\x1B[2J\\xFF") + kGotRamp + kWroteFile +
                              ExpectedListing(LinearRamp(2)) + kEnd);
    EXPECT_EQ(run.status, 0);
}

// The name was the user's, but it is quoted in a line all the same.
TEST_F(OthersText, TheRefusalOfAMonitorQuotesTheNameEscaped)
{
    const RunResult run = RunWithFakes({"/WRITE", "/MONITOR:DP-1\n", "saved.dat"});
    EXPECT_EQ(run.output, kBanner + WordLine("/WRITE") + FileLine("saved.dat") + NotThere("DP-1\\x0A"));
    EXPECT_EQ(run.status, 1);
}

TEST_F(OthersText, AnExportShowsTheNameEscapedOnBothOutputs)
{
    WriteBytes("day.dat", DumpBytes(LinearRamp(3)));
    const RunResult run = RunWithFakes({"/EXPORT", "day.dat", "/TO:out.icc", "/MONITOR:2"});
    EXPECT_NE(run.output.find("Used monitor: HDMI\\x1B[2J\\xFF \r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors.find("\x1B"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("kelvara: HDMI\\x1B[2J\\xFF: "), std::string::npos) << run.errors;
}

struct ProfileCase {
    const char* name;
    std::optional<std::u16string> fileName;     // what the colour space names
    std::optional<std::u16string> description;  // of the profile the display stores
    std::string shown;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileLineOf : public ::testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override { ResetFakes(); }
};

TEST_P(ProfileLineOf, ShowsTheNameEscapedAndBounded)
{
    Display().profileName = GetParam().fileName;
    if (GetParam().description) {
        Display().storedProfile = {{0x61, 0x63, 0x73, 0x70}};
        Profiles().description = GetParam().description;
    }
    const RunResult run = RunWithFakes({"/LIST"});
    EXPECT_EQ(run.output, kBanner + WordLine("/LIST") + FileLine(kDefaultFile) + kCmmUsed + kIcmOn +
                              ProfileLine(GetParam().shown) + ExpectedListing(GammaRamp{}) + kEnd);
}

std::u16string Repeated(char16_t unit, std::size_t count) { return std::u16string(count, unit); }

INSTANTIATE_TEST_SUITE_P(
    Names, ProfileLineOf,
    ::testing::Values(
        ProfileCase{"FileNameWithALineEnd", u"a.icc\r\nCurrent profile: b.icc", std::nullopt,
                    "a.icc\\x0D\\x0ACurrent profile: b.icc"},
        ProfileCase{"DescriptionWithATerminalEscape", std::nullopt, u"Calibrated \x1B[8m", "Calibrated \\x1B[8m"},
        ProfileCase{"DescriptionOf256BytesIsWhole", std::nullopt, Repeated(u'd', 256), std::string(256, 'd')},
        ProfileCase{"DescriptionIsCutAfter256Bytes", std::nullopt, Repeated(u'd', 100'000), std::string(256, 'd')},
        // 255 bytes of 'd', then U+00E9 of two bytes: it would end at byte 257.
        ProfileCase{"DescriptionIsCutBeforeACharacterAcrossTheLimit", std::nullopt,
                    Repeated(u'd', 255) + u"\u00E9\u00E9", std::string(255, 'd')},
        ProfileCase{"FileNameOf300BytesIsWhole", u"/home/me/.local/share/icc/" + Repeated(u'f', 274), std::nullopt,
                    "/home/me/.local/share/icc/" + std::string(274, 'f')},
        ProfileCase{"FileNameIsCutAfter4096Bytes", Repeated(u'f', 5000), std::nullopt, std::string(4096, 'f')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::fake
