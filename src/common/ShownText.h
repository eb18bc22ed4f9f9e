#pragma once

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "common/NarrowText.h"

namespace kelvara {

// The bounds of others' text on a line: a monitor's name and a profile's
// description, and a profile's file name (PATH_MAX, the longest path Linux
// takes).
inline constexpr std::size_t kShownNameBytes = 256;
inline constexpr std::size_t kShownFileNameBytes = 4096;

namespace shown_text {

// NarrowText is the bytes of the command line, UTF-8, on Linux, and text of
// the ANSI code page on Windows, where every byte of 0x80 and above may
// belong to a printable character. Inline, as the modules that carry their
// own copy of the monitor list carry this as well.
#ifdef _WIN32
inline constexpr bool kNarrowTextIsUtf8 = false;
#else
inline constexpr bool kNarrowTextIsUtf8 = true;
#endif

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the UTF-8 character at `at`; 0 when the bytes there are no
// UTF-8 (a stray continuation, a sequence cut short, an overlong form, a
// surrogate, a value past Unicode).
inline std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, char32_t& codePoint)
{
    struct Lead {
        unsigned char mask, value;
        char32_t smallest;
    };
    // By the length of the sequence, 1 to 4 bytes.
    constexpr Lead kLeads[] = {{0x80, 0x00, 0}, {0xE0, 0xC0, 0x80}, {0xF0, 0xE0, 0x800}, {0xF8, 0xF0, 0x10000}};
    const auto lead = static_cast<unsigned char>(text[at]);
    for (std::size_t length = 1; length <= std::size(kLeads); ++length) {
        const Lead& form = kLeads[length - 1];
        if ((lead & form.mask) != form.value) {
            continue;
        }
        if (text.size() - at < length) {
            return 0;
        }
        codePoint = lead & static_cast<unsigned char>(~form.mask);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if (!IsContinuation(next)) {
                return 0;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        const bool valid = codePoint >= form.smallest && (codePoint < 0xD800 || codePoint > 0xDFFF) &&
                           codePoint <= 0x10FFFF;
        return valid ? length : 0;
    }
    return 0;
}

// The first `limit` bytes; where a character spans the limit, the bytes
// before it.
inline std::string_view CutAt(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    if (kNarrowTextIsUtf8 && IsContinuation(static_cast<unsigned char>(text[limit]))) {
        std::size_t start = limit;
        while (start > 0 && limit - start < 3 && IsContinuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        char32_t codePoint = 0;
        const std::size_t length = Utf8CharacterAt(text, start, codePoint);
        if (length > 0 && start + length > limit) {
            end = start;
        }
    }
    return text.substr(0, end);
}

inline bool IsControl(char32_t codePoint)
{
    return codePoint < 0x20 || codePoint == 0x7F || (kNarrowTextIsUtf8 && codePoint >= 0x80 && codePoint < 0xA0);
}

inline void AppendEscaped(NarrowText& shown, std::string_view bytes)
{
    for (const char byte : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
        shown += escaped;
    }
}

}  // namespace shown_text

// Text that comes from other programs and users (a monitor's name, a
// profile's description or file name) as a line shows it: cut to at most
// `limit` bytes, where NarrowText is UTF-8 on a character's boundary, and
// every byte of a control character (C0, DEL, and C1 where NarrowText is
// UTF-8) or of no valid UTF-8 there written as \xHH, so that the text can
// neither add lines nor steer a terminal. Printable text stays byte for byte.
inline NarrowText ShownText(std::string_view text, std::size_t limit)
{
    using namespace shown_text;
    text = CutAt(text, limit);
    NarrowText shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = static_cast<unsigned char>(text[i]);
        const std::size_t length = kNarrowTextIsUtf8 ? Utf8CharacterAt(text, i, codePoint) : 1;
        if (length == 0) {
            AppendEscaped(shown, text.substr(i, 1));
            ++i;
            continue;
        }
        if (IsControl(codePoint)) {
            AppendEscaped(shown, text.substr(i, length));
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

}  // namespace kelvara
