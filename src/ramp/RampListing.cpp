#include "ramp/RampListing.h"

#include <charconv>
#include <string>

#include "common/Console.h"

namespace kelvara {

namespace {

void AppendNumber(std::string& text, unsigned value)
{
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

}  // namespace

// The rows are put together by hand and printed at once: formatted one by
// one, printf's reading of the format was a fifth of a GNOME run's work.
void ListRamp(const GammaRamp& ramp)
{
    std::string table = " GammaRamp Table:\r\n N: R - G - B \r\n";
    table.reserve(table.size() + kRampEntries * sizeof("255: 65535 - 65535 - 65535 \r\n"));
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        AppendNumber(table, static_cast<unsigned>(i));
        table += ": ";
        AppendNumber(table, ramp.red[i]);
        table += " - ";
        AppendNumber(table, ramp.green[i]);
        table += " - ";
        AppendNumber(table, ramp.blue[i]);
        table += " \r\n";
    }
    PrintReport("%s", table.c_str());
}

}  // namespace kelvara
