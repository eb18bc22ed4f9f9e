#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/ExpectedLines.h"
#include "fakes/RunCapture.h"
#include "support/TestRamps.h"
#include "ramp/RampListing.h"

namespace kelvara::fake {

using namespace support;
namespace {

std::vector<std::string> ListingLines(const GammaRamp& ramp)
{
    std::istringstream output(CaptureStdout([&] { ListRamp(ramp); }));
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line + "\n");
    }
    return lines;
}

TEST(RampListing, HasTwoHeadingsAndARowPerInputLevel)
{
    const std::vector<std::string> lines = ListingLines(GammaRamp{});
    ASSERT_EQ(lines.size(), 258u);
    EXPECT_EQ(lines[0], kListingHeading);
    EXPECT_EQ(lines[1], kListingColumns);
    EXPECT_EQ(lines[2], "0: 0 - 0 - 0 \r\n");
    EXPECT_EQ(lines[257], "255: 0 - 0 - 0 \r\n");
}

TEST(RampListing, RowsTakeEachPlaneAtTheirOwnLevel)
{
    const std::vector<std::string> lines = ListingLines(DistinctRamp());
    EXPECT_EQ(lines[2], "0: 0 - 1 - 65535 \r\n");
    EXPECT_EQ(lines[12], "10: 30 - 31 - 65505 \r\n");
    EXPECT_EQ(lines[257], "255: 765 - 766 - 64770 \r\n");
}

TEST(RampListing, HighValuesPrintUnsigned)
{
    GammaRamp ramp;
    ramp.red[255] = ramp.green[255] = ramp.blue[255] = 65535;
    ramp.green[128] = 32768;
    const std::vector<std::string> lines = ListingLines(ramp);
    EXPECT_EQ(lines[130], "128: 0 - 32768 - 0 \r\n");
    EXPECT_EQ(lines[257], "255: 65535 - 65535 - 65535 \r\n");
}

}  // namespace
}  // namespace kelvara::fake
