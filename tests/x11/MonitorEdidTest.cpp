// The X11 layer's EDID of a monitor, in this process, on an Xorg dummy server
// whose outputs the test gives an EDID property with a RandR client of its own
// (the dummy driver makes none): the bytes as stored, for the output named,
// only while it shows a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/x11/DisplayCallsX11.h"
#include "support/KelvaraRun.h"
#include "support/OutputProperty.h"
#include "x11/TwoOutputs.h"

namespace kelvara::x11 {

using namespace support;
namespace {

using Bytes = std::vector<unsigned char>;

Bytes EdidFixture(const std::string& name)
{
    std::ifstream in(std::string(KELVARA_EDID_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the table's call gives; "none" when it gives nothing.
std::string EdidOf(const std::string& output)
{
    Bytes edid = {'x'};
    if (!x11DisplayCalls.GetMonitorEdid(output, edid)) {
        return "none";
    }
    return std::string(edid.begin(), edid.end());
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MonitorEdid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddSecondMode(); }
    void SetUp() override
    {
        LayOutTwoSideBySide();
        DeleteOutputProperty("DUMMY0", "EDID");
        DeleteOutputProperty("DUMMY1", "EDID");
    }
};

TEST_F(MonitorEdid, EachOutputGivesItsOwnEdid)
{
    EXPECT_EQ(EdidOf("DUMMY0"), "none") << "the dummy driver stores none";
    SetOutputProperty("DUMMY0", "EDID", EdidFixture("wide.edid"));
    SetOutputProperty("DUMMY1", "EDID", EdidFixture("plain.edid"));
    EXPECT_EQ(EdidOf("DUMMY0"), AsText(EdidFixture("wide.edid")));
    EXPECT_EQ(EdidOf("DUMMY1"), AsText(EdidFixture("plain.edid")));
    DeleteOutputProperty("DUMMY0", "EDID");
    EXPECT_EQ(EdidOf("DUMMY0"), "none");
}

TEST_F(MonitorEdid, OnlyAnOutputThatShowsAPictureIsAsked)
{
    SetOutputProperty("DUMMY1", "EDID", EdidFixture("wide.edid"));
    TurnOff("DUMMY1");
    EXPECT_EQ(EdidOf("DUMMY1"), "none");
    EXPECT_EQ(EdidOf("DUMMY7"), "none");
    EXPECT_EQ(EdidOf(""), "none");
    TurnOn("DUMMY1");
    EXPECT_EQ(EdidOf("DUMMY1"), AsText(EdidFixture("wide.edid")));
}

// The longest an EDID is: a base block and 255 extensions, 32768 bytes.
TEST_F(MonitorEdid, TheWholePropertyComesUpToTheLongestEdid)
{
    Bytes longest(32768);
    for (std::size_t i = 0; i < longest.size(); ++i) {
        longest[i] = static_cast<unsigned char>(i * 7 + i / 256);
    }
    SetOutputProperty("DUMMY0", "EDID", longest);
    EXPECT_EQ(EdidOf("DUMMY0"), AsText(longest));
    Bytes longer = longest;
    longer.resize(longest.size() + 128, 0xAB);
    SetOutputProperty("DUMMY0", "EDID", longer);
    EXPECT_EQ(EdidOf("DUMMY0"), AsText(longest)) << "what lies beyond is not asked for";
}

TEST_F(MonitorEdid, APropertyOf32BitUnitsIsNoEdid)
{
    SetOutputProperty("DUMMY0", "EDID", EdidFixture("wide.edid"), 32);
    EXPECT_EQ(EdidOf("DUMMY0"), "none");
}

}  // namespace
}  // namespace kelvara::x11
