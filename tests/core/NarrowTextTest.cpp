#include <gtest/gtest.h>

#include "common/NarrowText.h"

namespace kelvara {
namespace {

TEST(NarrowText, Utf16BecomesTheBytesOfTheLocale)
{
    EXPECT_EQ(ToNarrowText(u""), "");
    EXPECT_EQ(ToNarrowText(u"sRGB.icm"), "sRGB.icm");
    EXPECT_EQ(ToNarrowText(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(ToNarrowText(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(NarrowText, UnpairedSurrogatesGiveNoText)
{
    EXPECT_EQ(ToNarrowText(u"a\xD83D"), std::nullopt);
    EXPECT_EQ(ToNarrowText(u"\xDE00z"), std::nullopt);
}

}  // namespace
}  // namespace kelvara
