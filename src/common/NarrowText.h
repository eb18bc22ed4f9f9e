#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// Text as bytes in the run's code page: on Windows the ANSI code page of the
// thread's locale, elsewhere the bytes of the command line as they come.
using NarrowText = std::string;

// UTF-16 to NarrowText. No text when the code page cannot hold it exactly.
std::optional<NarrowText> ToNarrowText(std::u16string_view wide);

}  // namespace kelvara
