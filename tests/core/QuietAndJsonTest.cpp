// /QUIET keeps only the lines that say what was done; /JSON gives /MONITORS
// and /CHECK one JSON document and nothing else on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/RunCapture.h"
#include "support/ExpectedLines.h"
#include "support/TempFolder.h"
#include "support/TestRamps.h"

namespace kelvara::fake {

using namespace support;
namespace {

struct OutputCase {
    const char* name;
    std::vector<std::optional<std::string>> arguments;
    std::string output;
    int status;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// The screen holds DistinctRamp(): red 3i, green 3i+1, blue 65535-3i.
// same.dat holds it too, linear.dat holds 257i in every plane.
class QuietAndJson : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
        ResetFakes();
        Display().deviceRamp = DistinctRamp();
        Display().monitors = {
            {MonitorInfo{"DP-2", 1920, 0, 1280, 1024, -1, false}, DistinctRamp()},
            {MonitorInfo{"DP-1", 0, 0, 1920, 1080, 256, true}, DistinctRamp()},
        };
        Display().monitors[0].info.advancedColor = AdvancedColor::hdr;
        WriteBytes("same.dat", DumpBytes(DistinctRamp()));
        WriteBytes("linear.dat", DumpBytes(LinearRamp(257)));
    }
    TempFolder folder;
};

TEST_P(QuietAndJson, PrintsExactly)
{
    const OutputCase& c = GetParam();
    const RunResult result = RunWithFakes(c.arguments);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Display().releaseDcCalls, Display().getDcCalls);
}

const std::string kMonitorsDocument =
    R"({"monitors":[)"
    R"({"number":1,"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"gammaSize":256,"primary":true,"marks":[]},)"
    R"({"number":2,"name":"DP-2","x":1920,"y":0,"width":1280,"height":1024,"gammaSize":null,"primary":false,)"
    R"("marks":["hdr"]}]})"
    "\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, QuietAndJson,
    ::testing::Values(
        OutputCase{"QuietWrite", {"/WRITE", "/QUIET", "saved.dat"}, kGotRamp + kWroteFile, 0},
        OutputCase{"QuietInAnyCaseAnywhere", {"/write", "saved.dat", "/quiet"}, kGotRamp + kWroteFile, 0},
        OutputCase{"QuietSet", {"/SET", "same.dat", "/QUIET"}, kSetOk, 0},
        OutputCase{"QuietSetOfAMissingFile", {"/SET", "missing.dat", "/QUIET"}, NotOpened(2), 1},
        OutputCase{"QuietCheck", {"/CHECK", "same.dat", "/QUIET"}, kAgrees, 0},
        OutputCase{"QuietMonitors",
                   {"/MONITORS", "/QUIET"},
                   "1: DP-1 1920x1080+0+0 gamma 256 primary \r\n2: DP-2 1280x1024+1920+0 hdr \r\n",
                   0},
        OutputCase{"QuietTwice", {"/WRITE", "/QUIET", "/QUIET"}, "Option /QUIET is given twice!\r\n", 1},
        OutputCase{"QuietAfterAnUnknownWordIsItsFileName",
                   {"/LIST", "/QUIET"},
                   Head("/LIST", "/QUIET") + ExpectedListing(GammaRamp{}) + kEnd,
                   0},
        OutputCase{"JsonMonitors", {"/MONITORS", "/JSON"}, kMonitorsDocument, 0},
        OutputCase{"JsonBeatsQuiet", {"/MONITORS", "/QUIET", "/json"}, kMonitorsDocument, 0},
        OutputCase{"JsonCheckThatAgrees",
                   {"/CHECK", "same.dat", "/JSON"},
                   R"({"file":"same.dat","monitor":null,"agrees":true,"tolerance":257})"
                   "\n",
                   0},
        OutputCase{"JsonCheckThatDiffers",
                   {"/CHECK", "/JSON", "linear.dat", "/MONITOR:2"},
                   R"({"file":"linear.dat","monitor":"DP-2","agrees":false,"tolerance":257,)"
                   R"("firstDifference":{"plane":"red","entry":2,"device":6,"file":514,"apart":508},)"
                   R"("largestDifference":{"plane":"blue","entry":0,"device":65535,"file":0,"apart":65535}})"
                   "\n",
                   2},
        OutputCase{"JsonCheckOfAMissingFile",
                   {"/CHECK", "missing.dat", "/JSON"},
                   R"j({"file":"missing.dat","monitor":null,"error":"Could open read file (error 2)"})j"
                   "\n",
                   1},
        OutputCase{"JsonCheckOfAMonitorNotThere",
                   {"/CHECK", "same.dat", "/JSON", "/MONITOR:7"},
                   R"({"error":"Monitor '7' is not there: see /MONITORS for the monitors that show a picture!"})"
                   "\n",
                   1},
        OutputCase{"JsonOfAMistypedOption",
                   {"/CHECK", "/JSON", "/MONITR:1"},
                   R"({"error":"Unknown option /MONITR:1!"})"
                   "\n",
                   1},
        OutputCase{"JsonOfACommandWithoutADocument",
                   {"/WRITE", "/JSON"},
                   R"({"error":"Option /JSON is taken by /MONITORS and /CHECK only!"})"
                   "\n",
                   1}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(QuietAndJson, JsonOfACommandWithoutADocumentTouchesNoFile)
{
    RunWithFakes({"/WRITE", "/JSON", "saved.dat"});
    EXPECT_FALSE(std::filesystem::exists("saved.dat"));
    EXPECT_EQ(Display().getDcCalls, 0);
}

TEST_F(QuietAndJson, MonitorsWithoutADisplayGivesTheErrorDocument)
{
    Display().monitorsAvailable = false;
    const RunResult result = RunWithFakes({"/MONITORS", "/JSON"});
    EXPECT_EQ(result.output, "{\"error\":\"Could not get the monitors from the display!\"}\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(QuietAndJson, AMonitorNameOfOtherBytesStaysValidJson)
{
    Display().monitors[1].info.name = "DP-1\r\n\x1b[2J\"\xff";
    const RunResult result = RunWithFakes({"/MONITORS", "/JSON"});
    EXPECT_NE(result.output.find(R"("name":"DP-1\u000d\u000a\u001b[2J\"\ufffd")"), std::string::npos)
        << result.output;
}

}  // namespace
}  // namespace kelvara::fake
