// An argument that reads as an option but is none, and names no file, is a
// mistyped option: refused before anything is touched, never taken as a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/RunCapture.h"
#include "support/ExpectedLines.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

struct ShapeCase {
    const char* argument;
    bool readsAsAnOption;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.argument; }

class OptionShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(OptionShape, IsASlashAndLettersThenNothingOrAColonAndAValueWithoutASlash)
{
    EXPECT_EQ(HasTheShapeOfAnOption(GetParam().argument), GetParam().readsAsAnOption);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OptionShape,
                         ::testing::Values(ShapeCase{"/MONITR:2", true}, ShapeCase{"/monitor", true},
                                           ShapeCase{"/a", true}, ShapeCase{"/EVRY:", true},
                                           ShapeCase{"/TO:C:\\x.icc", true}, ShapeCase{"/", false},
                                           ShapeCase{"//MONITR:2", false}, ShapeCase{"/./MONITR:2", false},
                                           ShapeCase{"/x.dat", false}, ShapeCase{"/tmp/ramp", false},
                                           ShapeCase{"/MONITR:a/b", false}, ShapeCase{"/MON1TOR:2", false},
                                           ShapeCase{"/:2", false}, ShapeCase{"MONITR:2", false},
                                           ShapeCase{"/my ramp", false}, ShapeCase{"/\xC3\xA9t\xC3\xA9", false}));

struct MistypedCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::string output;
    std::string errors;
    int status;
};

void PrintTo(const MistypedCase& c, std::ostream* os) { *os << c.name; }

const std::string kRefused = "Unknown option /MONITR:2!\r\n";
const std::string kNearMonitor =
    "kelvara: did you mean /MONITOR:? Nothing was touched; a file of that name in the top folder is given as "
    "/./MONITR:2\n";

class MistypedOption : public ::testing::TestWithParam<MistypedCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = DistinctRamp();
    }
    TempFolder folder;
};

TEST_P(MistypedOption, IsRefusedBeforeTheScreenOrAFileIsTouched)
{
    const MistypedCase& c = GetParam();
    const RunResult result = RunWithFakes(c.arguments);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Display().getDcCalls, 0) << "no screen is taken";
    EXPECT_EQ(Display().setRampCalls, 0) << "no ramp is set";
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "no file is made";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MistypedOption,
    ::testing::Values(
        MistypedCase{"Write", {"/WRITE", "/MONITR:2"}, kBanner + WordLine("/WRITE") + kRefused, kNearMonitor, 1},
        MistypedCase{"SetAfterTheFile", {"/SET", "ramp.dat", "/MONITR:2"}, kBanner + WordLine("/SET") + kRefused,
                     kNearMonitor, 1},
        MistypedCase{"ResetThatTakesNoFile", {"/RESET", "/MONITR:2"}, kBanner + WordLine("/RESET") + kRefused,
                     kNearMonitor, 1},
        MistypedCase{"Monitors", {"/MONITORS", "/EVRY:3"}, kBanner + "Unknown option /EVRY:3!\r\n",
                     "kelvara: did you mean /EVERY:? Nothing was touched; a file of that name in the top folder is "
                     "given as /./EVRY:3\n",
                     1},
        MistypedCase{"OptionWithoutItsColon", {"/KEEP", "/monitor"}, kBanner + WordLine("/KEEP") +
                     "Unknown option /monitor!\r\n",
                     "kelvara: did you mean /MONITOR:? Nothing was touched; a file of that name in the top folder "
                     "is given as /./monitor\n",
                     1},
        MistypedCase{"NothingNear", {"/CHECK", "/BRIGHTNESS:2"}, kBanner + WordLine("/CHECK") +
                     "Unknown option /BRIGHTNESS:2!\r\n",
                     "kelvara: /? lists the options. Nothing was touched; a file of that name in the top folder is "
                     "given as /./BRIGHTNESS:2\n",
                     1}),
    [](const ::testing::TestParamInfo<MistypedCase>& info) { return std::string(info.param.name); });

// Names that read as options but name a file, and names of another shape,
// stay file names.
class OptionShapedFile : public MistypedOption {};

TEST_F(OptionShapedFile, ThatIsThereIsUsed)
{
    const RunResult result = RunWithFakes({"/SET", "/tmp"});
    EXPECT_EQ(result.output, Head("/SET", "/tmp") + kNotRegular);
    EXPECT_EQ(result.status, 1);
}

TEST_F(OptionShapedFile, IsNotLookedAtAfterAnUnknownCommandWord)
{
    const RunResult result = RunWithFakes({"/LIST", "/MONITR:2"});
    EXPECT_EQ(result.output, Head("/LIST", "/MONITR:2") + ListingOf([](int) { return ListingRow{0, 0, 0}; }) + kEnd);
    EXPECT_EQ(result.errors, UnknownWord("/LIST"));
    EXPECT_EQ(result.status, 0);
}

TEST_F(OptionShapedFile, GivenWithAFolderPartIsWritten)
{
    const std::string path = std::filesystem::absolute("MONITR").string();
    const RunResult result = RunWithFakes({"/WRITE", path});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(std::filesystem::file_size(path), 1536u);
}

}  // namespace
}  // namespace kelvara::fake
