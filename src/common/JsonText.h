#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// `text` as a JSON string, quotes included. Names and descriptions come from
// other programs: control bytes are escaped, and bytes that are not UTF-8
// become U+FFFD, so that the document is valid JSON whatever they hold.
std::string JsonString(std::string_view text);

}  // namespace kelvara
