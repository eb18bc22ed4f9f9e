#include "common/WideText.h"

namespace kelvara {

namespace {

// How many continuation bytes follow a lead byte, and the bits it carries; -1 for no lead byte.
int ContinuationsOf(unsigned char lead, char32_t& bits)
{
    if (lead < 0x80) {
        bits = lead;
        return 0;
    }
    if ((lead & 0xE0) == 0xC0) {
        bits = lead & 0x1F;
        return 1;
    }
    if ((lead & 0xF0) == 0xE0) {
        bits = lead & 0x0F;
        return 2;
    }
    if ((lead & 0xF8) == 0xF0) {
        bits = lead & 0x07;
        return 3;
    }
    return -1;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8)
{
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    std::u16string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t codePoint = 0;
        const int continuations = ContinuationsOf(static_cast<unsigned char>(utf8[i]), codePoint);
        if (continuations < 0 || utf8.size() - i <= static_cast<std::size_t>(continuations)) {
            return std::nullopt;
        }
        for (int k = 1; k <= continuations; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (codePoint < kSmallest[continuations] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF) {
            return std::nullopt;
        }
        if (codePoint >= 0x10000) {
            wide += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(codePoint);
        }
        i += static_cast<std::size_t>(continuations) + 1;
    }
    return wide;
}

}  // namespace kelvara
