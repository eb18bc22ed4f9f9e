#include "ramp/RampListing.h"

#include <charconv>
#include <string>

#include "common/Console.h"

namespace kelvara {

namespace {

void AppendNumber(std::string& text, int number)
{
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, end);
}

}  // namespace

// The rows are put together first and printed at once: 256 calls of printf
// took a tenth of a /SET's own time on Wayland.
void ListRamp(const GammaRamp& ramp)
{
    PrintReport(" GammaRamp Table:\r\n");
    PrintReport(" N: R - G - B \r\n");
    std::string rows;
    rows.reserve(kRampEntries * sizeof "255: 65535 - 65535 - 65535 \r\n");
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        AppendNumber(rows, static_cast<int>(i));
        rows += ": ";
        AppendNumber(rows, ramp.red[i]);
        rows += " - ";
        AppendNumber(rows, ramp.green[i]);
        rows += " - ";
        AppendNumber(rows, ramp.blue[i]);
        rows += " \r\n";
    }
    PrintReport("%s", rows.c_str());
}

}  // namespace kelvara
