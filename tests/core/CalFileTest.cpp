// Decoding ArgyllCMS .cal files: the curves they hold, and every file refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/CalibrationFixtures.h"
#include "support/TestRamps.h"
#include "ramp/CalFile.h"

namespace kelvara::fake {

using namespace support;
namespace {

// The four columns among others and out of order, three rows, a comment, a
// keyword of its own and quoted strings with spaces and '#' in them.
const std::string kSmallCal = R"(CAL

# made by hand
DESCRIPTOR "three rows, # not a comment"
KEYWORD "NOTE"
NOTE "a note"
NUMBER_OF_FIELDS 6
BEGIN_DATA_FORMAT
SAMPLE_ID RGB_B RGB_I RGB_G NOTE RGB_R
END_DATA_FORMAT

NUMBER_OF_SETS 3
BEGIN_DATA
1 0 0 1 "a b" 0.25
2 0 0.5 0.5 "c d" 0.5
3 1 1 0 x 1
END_DATA
)";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::logic_error("no '" + from + "' in the text");
    }
    return text.replace(at, from.size(), to);
}

std::string ReplacedAll(std::string text, char from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, 1, to);
    }
    return text;
}

// The text in an allocation of exactly its size, so that under
// AddressSanitizer a read past its end stops the test.
CurvesOrRefusal DecodeExact(std::string_view text)
{
    const std::unique_ptr<char[]> copy(new char[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    return DecodeCalFile(std::string_view(copy.get(), text.size()));
}

TEST(CalFile, FilesMadeByArgyllGiveTheRampDispwinLoads)
{
    for (const std::string name : {"table256", "table1024"}) {
        const DecodedCurves curves = CurvesOf(DecodeExact(FixtureBytes(name + ".cal")));
        EXPECT_TRUE(RampsWithin(curves.ramp, DispwinRamp(name + ".cal"), kDispwinTolerance)) << name;
    }
    EXPECT_EQ(CurvesOf(DecodeExact(FixtureBytes("table256.cal"))).description, "calibration file: 256 rows");
    EXPECT_EQ(CurvesOf(DecodeExact(FixtureBytes("table1024.cal"))).description, "calibration file: 1024 rows");
}

// Entries 127 and 128 fall on each side of the middle row.
TEST(CalFile, ColumnsAreFoundByNameAndRowsInterpolated)
{
    const std::string windowsText = ReplacedAll(ReplacedAll(kSmallCal, '\n', "\r\n"), ' ', "\t");
    for (const std::string& text : {kSmallCal, windowsText}) {
        const DecodedCurves curves = CurvesOf(DecodeExact(text));
        const std::size_t entries[] = {0, 1, 127, 128, 255};
        const std::uint16_t red[] = {16384, 16512, 32703, 32896, 65535};
        const std::uint16_t green[] = {65535, 65278, 32896, 32639, 0};
        const std::uint16_t blue[] = {0, 0, 0, 257, 65535};
        for (std::size_t k = 0; k < std::size(entries); ++k) {
            EXPECT_EQ(curves.ramp.red[entries[k]], red[k]) << "red entry " << entries[k];
            EXPECT_EQ(curves.ramp.green[entries[k]], green[k]) << "green entry " << entries[k];
            EXPECT_EQ(curves.ramp.blue[entries[k]], blue[k]) << "blue entry " << entries[k];
        }
        EXPECT_EQ(curves.description, "calibration file: 3 rows");
    }
}

// A profile made from the file keeps one level per row, each of 65535 rounded:
// red 0.25, 0.5, 1; green 1, 0.5, 0; blue 0, 0, 1.
TEST(CalFile, TheCurvesKeepOneLevelPerRow)
{
    using Curve = std::vector<std::uint16_t>;
    const DecodedCurves curves = CurvesOf(DecodeExact(kSmallCal));
    EXPECT_EQ(curves.curves[0], (Curve{16384, 32768, 65535}));
    EXPECT_EQ(curves.curves[1], (Curve{65535, 32768, 0}));
    EXPECT_EQ(curves.curves[2], (Curve{0, 0, 65535}));
    EXPECT_EQ(CurvesOf(DecodeExact(FixtureBytes("table1024.cal"))).curves[2].size(), 1024u);
}

TEST(CalFile, TwoRowsAreAStraightLine)
{
    const DecodedCurves curves = CurvesOf(DecodeExact("CAL\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
                                                      "RGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
                                                      "BEGIN_DATA\n0 0 1 0\n1 1 0 0.5\nEND_DATA\n"));
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ASSERT_EQ(curves.ramp.red[i], i * 257) << "red entry " << i;
        ASSERT_EQ(curves.ramp.green[i], (255 - i) * 257) << "green entry " << i;
    }
    EXPECT_EQ(curves.ramp.blue[255], 32768);
}

struct Malformed {
    const char* what;
    std::string text;
    std::string reason;
};

TEST(CalFile, MalformedFilesAreRefusedWithTheirReason)
{
    const std::string& cal = kSmallCal;
    const std::string row2 = "2 0 0.5 0.5 \"c d\" 0.5";
    const Malformed cases[] = {
        {"empty", "", "calibration file does not begin with CAL"},
        {"another CGATS file", Replaced(cal, "CAL", "CTI3"), "calibration file does not begin with CAL"},
        {"no RGB_B column", Replaced(cal, "RGB_B", "RGB_X"), "calibration file without an RGB_B column"},
        {"no RGB_I column", Replaced(cal, "RGB_I", "RGB_X"), "calibration file without an RGB_I column"},
        {"two RGB_R columns", Replaced(cal, "NOTE R", "RGB_R R"),
         "calibration file with more than one RGB_R column"},
        {"value above 1", Replaced(cal, row2, "2 0 0.5 1.5 \"c d\" 0.5"),
         "calibration file: RGB_G in row 2 is 1.5, outside 0 to 1"},
        {"value below 0", Replaced(cal, "x 1", "x -0.001"),
         "calibration file: RGB_R in row 3 is -0.001, outside 0 to 1"},
        {"value with a tail", Replaced(cal, "0.25", "0.25x"), "calibration file: RGB_R in row 1 is not a number"},
        {"value with a comma", Replaced(cal, "0.25", "0,25"), "calibration file: RGB_R in row 1 is not a number"},
        {"nan", Replaced(cal, row2, "2 nan 0.5 0.5 \"c d\" 0.5"),
         "calibration file: RGB_B in row 2 is not a number"},
        {"inf", Replaced(cal, row2, "2 0 inf 0.5 \"c d\" 0.5"), "calibration file: RGB_I in row 2 is not a number"},
        {"more sets counted than held", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS 4"),
         "calibration file: its data hold fewer values than NUMBER_OF_SETS 4 rows of 6 fields"},
        {"fewer sets counted than held", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS 2"),
         "calibration file: its data hold more values than NUMBER_OF_SETS 2 rows of 6 fields"},
        {"a row short of a value", Replaced(cal, "x 1", "1"),
         "calibration file: its data hold fewer values than NUMBER_OF_SETS 3 rows of 6 fields"},
        {"one row", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS 1"),
         "calibration file with too few rows: NUMBER_OF_SETS 1 (at least 2 are needed)"},
        {"no rows", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS 0"),
         "calibration file with too few rows: NUMBER_OF_SETS 0 (at least 2 are needed)"},
        {"sets in words", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS three"),
         "calibration file: NUMBER_OF_SETS is not a count"},
        {"negative sets", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS -3"),
         "calibration file: NUMBER_OF_SETS is not a count"},
        {"sets beyond 32 bits", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS 4294967299"),
         "calibration file: NUMBER_OF_SETS is not a count"},
        {"sets on the next line", Replaced(cal, "NUMBER_OF_SETS 3", "NUMBER_OF_SETS\n3"),
         "calibration file: NUMBER_OF_SETS is not a count"},
        {"fields counted wrong", Replaced(cal, "NUMBER_OF_FIELDS 6", "NUMBER_OF_FIELDS 5"),
         "calibration file: NUMBER_OF_FIELDS is 5, but BEGIN_DATA_FORMAT names 6 fields"},
        {"no NUMBER_OF_FIELDS", Replaced(cal, "NUMBER_OF_FIELDS 6\n", ""),
         "calibration file without NUMBER_OF_FIELDS before BEGIN_DATA"},
        {"no NUMBER_OF_SETS", Replaced(cal, "NUMBER_OF_SETS 3\n", ""),
         "calibration file without NUMBER_OF_SETS before BEGIN_DATA"},
        {"no data format",
         Replaced(cal, "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_B RGB_I RGB_G NOTE RGB_R\nEND_DATA_FORMAT\n", ""),
         "calibration file without BEGIN_DATA_FORMAT before BEGIN_DATA"},
        {"data format without its end", Replaced(cal, "END_DATA_FORMAT", ""),
         "calibration file: BEGIN_DATA_FORMAT without END_DATA_FORMAT"},
        {"data without their end", Replaced(cal, "END_DATA\n", ""), "calibration file: its data end without END_DATA"},
        {"header only", cal.substr(0, cal.find("BEGIN_DATA\n")), "calibration file without BEGIN_DATA"},
        {"uneven RGB_I", Replaced(cal, row2, "2 0 0.75 0.5 \"c d\" 0.5"),
         "calibration file: RGB_I in row 2 is 0.75, not 0.5 (the rows must step evenly from 0 to 1)"},
        {"rows upside down", Replaced(Replaced(cal, "1 0 0 1", "1 0 1 1"), "3 1 1 0", "3 1 0 0"),
         "calibration file: RGB_I in row 1 is 1, not 0 (the rows must step evenly from 0 to 1)"},
    };
    for (const Malformed& malformed : cases) {
        EXPECT_EQ(ReasonOf(DecodeExact(malformed.text)), malformed.reason) << malformed.what;
    }
}

// Every cut short of END_DATA leaves a file that must be refused, whatever
// the word it ends in.
TEST(CalFile, EveryTruncatedFileIsRefused)
{
    const std::size_t end = kSmallCal.find("END_DATA\n") + std::strlen("END_DATA");
    for (std::size_t size = 0; size < end; ++size) {
        EXPECT_TRUE(std::holds_alternative<Refusal>(DecodeExact(std::string_view(kSmallCal).substr(0, size))))
            << "cut after " << size << " bytes";
    }
    EXPECT_TRUE(std::holds_alternative<DecodedCurves>(DecodeExact(std::string_view(kSmallCal).substr(0, end))));
}

}  // namespace
}  // namespace kelvara::fake
