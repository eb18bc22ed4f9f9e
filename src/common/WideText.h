#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// UTF-8, as the Linux services give file names, to UTF-16. No text when the
// bytes are not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

}  // namespace kelvara
