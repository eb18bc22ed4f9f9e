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

}  // namespace kelvara
