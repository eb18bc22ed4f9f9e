#include "ramp/RampListing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "common/Console.h"

namespace kelvara {

namespace {

constexpr char kHeadings[] = " GammaRamp Table:\r\n N: R - G - B \r\n";
constexpr char kLongestRow[] = "255: 65535 - 65535 - 65535 \r\n";

char* Put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

char* PutNumber(char* at, unsigned value) { return std::to_chars(at, at + sizeof "65535", value).ptr; }

}  // namespace

// The rows are put together by hand and printed at once: formatted one by
// one, printf's reading of the format was a fifth of a GNOME run's work.
void ListRamp(const GammaRamp& ramp)
{
    std::array<char, sizeof kHeadings + kRampEntries * (sizeof kLongestRow - 1)> table;
    char* at = Put(table.data(), kHeadings);
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        at = Put(PutNumber(at, static_cast<unsigned>(i)), ": ");
        at = Put(PutNumber(at, ramp.red[i]), " - ");
        at = Put(PutNumber(at, ramp.green[i]), " - ");
        at = Put(PutNumber(at, ramp.blue[i]), " \r\n");
    }
    *at = '\0';
    PrintReport("%s", table.data());
}

}  // namespace kelvara
