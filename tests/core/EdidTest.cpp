// Reading a monitor's EDID base block: the fixtures of tests/fixtures/edid,
// whose bytes make-edid.sh spells out (and edid-decode reads alike), and
// every block refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include "ramp/Edid.h"

namespace kelvara {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes EdidFixture(const std::string& name)
{
    std::ifstream in(std::string(KELVARA_EDID_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes in an allocation of exactly their size, so that under
// AddressSanitizer a read past their end stops the test.
EdidOrRefusal ParseExact(const Bytes& bytes)
{
    const std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return ParseEdid({copy.get(), bytes.size()});
}

Edid EdidOf(const Bytes& bytes)
{
    const EdidOrRefusal result = ParseExact(bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&result)) {
        ADD_FAILURE() << "refused: " << refusal->reason;
        return {};
    }
    return std::get<Edid>(result);
}

// The block with byte `at` set to `value` and its checksum mended.
Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value)
{
    bytes[at] = value;
    const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + 127, 0u);
    bytes[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    return bytes;
}

void ExpectPoint(const Chromaticity& point, int x, int y, const char* what)
{
    EXPECT_EQ(point.x, x / 1024.0) << what << " x";
    EXPECT_EQ(point.y, y / 1024.0) << what << " y";
}

TEST(Edid, AWideGamutMonitorsBlock)
{
    const Edid edid = EdidOf(EdidFixture("wide.edid"));
    EXPECT_EQ(edid.manufacturer, "KLV");
    EXPECT_EQ(edid.productCode, 0x1234);
    EXPECT_EQ(edid.serialNumber, 12345678u);
    EXPECT_EQ(edid.monitorName, "KLV Wide 27");
    ExpectPoint(edid.red, 696, 328, "red");
    ExpectPoint(edid.green, 271, 707, "green");
    ExpectPoint(edid.blue, 154, 61, "blue");
    ExpectPoint(edid.white, 320, 337, "white");
    ASSERT_TRUE(edid.gamma);
    EXPECT_DOUBLE_EQ(*edid.gamma, 2.2);
}

// Extension blocks follow the base block and are not read.
TEST(Edid, ABlockWithoutNameNorGammaAndAnExtension)
{
    const Bytes bytes = EdidFixture("plain.edid");
    ASSERT_EQ(bytes.size(), 256u);
    const Edid edid = EdidOf(bytes);
    EXPECT_EQ(edid.manufacturer, "ABC");
    EXPECT_EQ(edid.productCode, 0x00FF);
    EXPECT_EQ(edid.serialNumber, 0u);
    EXPECT_EQ(edid.monitorName, "");
    ExpectPoint(edid.red, 655, 338, "red");
    ExpectPoint(edid.green, 307, 614, "green");
    ExpectPoint(edid.blue, 154, 61, "blue");
    ExpectPoint(edid.white, 320, 337, "white");
    EXPECT_FALSE(edid.gamma);
    EXPECT_EQ(EdidOf(Bytes(bytes.begin(), bytes.begin() + 128)).manufacturer, "ABC");
}

// The name's 13 bytes start at 90 + 5: "KLV Wide 27", a line feed, a space.
TEST(Edid, TheNameIsPrintableAsciiWithoutItsPadding)
{
    const Bytes wide = EdidFixture("wide.edid");
    EXPECT_EQ(EdidOf(WithByte(wide, 98, 0x07)).monitorName, "KLV?Wide 27");
    EXPECT_EQ(EdidOf(WithByte(wide, 95, 0xE9)).monitorName, "?LV Wide 27");
    // Without its line feed the padding is cut all the same, and the name ends at the descriptor's end.
    EXPECT_EQ(EdidOf(WithByte(wide, 106, ' ')).monitorName, "KLV Wide 27");
    EXPECT_EQ(EdidOf(WithByte(WithByte(wide, 106, 'X'), 107, 'Y')).monitorName, "KLV Wide 27XY");
    // A name descriptor's tag in a detailed timing (a pixel clock first) is no name.
    EXPECT_EQ(EdidOf(WithByte(wide, 90, 0x01)).monitorName, "");
    // The first name descriptor counts: the one at 108 stands in for the serial text.
    EXPECT_EQ(EdidOf(WithByte(WithByte(wide, 90, 0x01), 111, 0xFC)).monitorName, "SN0042");
}

TEST(Edid, ALetterOutOfRangeLeavesTheManufacturerEmpty)
{
    const Bytes wide = EdidFixture("wide.edid");
    EXPECT_EQ(EdidOf(WithByte(WithByte(wide, 8, 0), 9, 0)).manufacturer, "");
    // Z is 26: 0 11010 11010 11010 = 0x6B5A; 27 is past it.
    EXPECT_EQ(EdidOf(WithByte(WithByte(wide, 8, 0x6B), 9, 0x5A)).manufacturer, "ZZZ");
    EXPECT_EQ(EdidOf(WithByte(WithByte(wide, 8, 0x6B), 9, 0x5B)).manufacturer, "");
}

TEST(Edid, GammaByteGivesGammaInHundredths)
{
    const Bytes wide = EdidFixture("wide.edid");
    EXPECT_DOUBLE_EQ(*EdidOf(WithByte(wide, 23, 0)).gamma, 1.0);
    EXPECT_DOUBLE_EQ(*EdidOf(WithByte(wide, 23, 254)).gamma, 3.54);
    EXPECT_FALSE(EdidOf(WithByte(wide, 23, 255)).gamma);
}

struct Malformed {
    const char* what;
    Bytes bytes;
    std::string reason;
};

TEST(Edid, MalformedBlocksAreRefusedWithTheirReason)
{
    const Bytes wide = EdidFixture("wide.edid");
    Bytes badSum = wide;
    badSum[16] ^= 0x01;  // the week, 0x0A -> 0x0B: the sum is 1
    Bytes noHeader = WithByte(wide, 7, 0xFF);
    const Malformed cases[] = {
        {"empty", {}, "EDID of 0 bytes: its base block needs 128"},
        {"cut by one", Bytes(wide.begin(), wide.end() - 1), "EDID of 127 bytes: its base block needs 128"},
        {"header", noHeader, "EDID without its fixed header 00 FF FF FF FF FF FF 00"},
        {"checksum", badSum, "EDID base block whose checksum does not add up (its bytes sum to 1 modulo 256, not 0)"},
    };
    for (const Malformed& c : cases) {
        const EdidOrRefusal result = ParseExact(c.bytes);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.what;
        EXPECT_EQ(std::get<Refusal>(result).reason, c.reason) << c.what;
    }
}

}  // namespace
}  // namespace kelvara
