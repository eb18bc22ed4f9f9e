// Names and descriptions from other programs, written as JSON strings: the
// document stays valid JSON whatever bytes they hold.
#include <gtest/gtest.h>

#include <string>

#include "common/JsonText.h"

namespace kelvara {
namespace {

struct JsonCase {
    const char* name;
    std::string text;
    std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class JsonText : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonText, IsQuotedWithEveryByteThatJsonForbidsEscaped)
{
    EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonText,
    ::testing::Values(JsonCase{"Plain", "DP-1", "\"DP-1\""}, JsonCase{"Empty", "", "\"\""},
                      JsonCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      JsonCase{"WindowsDeviceName", "\\\\.\\DISPLAY1", "\"\\\\\\\\.\\\\DISPLAY1\""},
                      JsonCase{"LineEndsAndEscape", "a\r\n\x1b[2J", "\"a\\u000d\\u000a\\u001b[2J\""},
                      JsonCase{"NulAndDelete", std::string("a\0b\x7f", 4), "\"a\\u0000b\\u007f\""},
                      JsonCase{"Utf8Kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x96\xA5", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x96\xA5\""},
                      JsonCase{"LoneContinuationByte", "a\x80z", "\"a\\ufffdz\""},
                      JsonCase{"Latin1Byte", "caf\xE9", "\"caf\\ufffd\""},
                      JsonCase{"CutSequence", "\xE2\x82", "\"\\ufffd\\ufffd\""},
                      JsonCase{"OverlongSlash", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
                      JsonCase{"Surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                      JsonCase{"PastU10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                      JsonCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
