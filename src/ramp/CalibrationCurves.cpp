#include "ramp/CalibrationCurves.h"

#include <charconv>

namespace kelvara {

std::string NumberText(double value, int digits)
{
    char text[64];
    const std::to_chars_result end =
        digits < 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6)
                   : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return std::string(text, end.ptr);
}

// The truncation and the difference are exact for these magnitudes.
std::uint16_t EntryOf(double level)
{
    if (!(level > 0)) {
        return 0;
    }
    if (level >= 1) {
        return 65535;
    }
    const double scaled = level * 65535;
    const auto whole = static_cast<std::uint16_t>(scaled);
    return static_cast<std::uint16_t>(scaled - whole >= 0.5 ? whole + 1 : whole);
}

}  // namespace kelvara
