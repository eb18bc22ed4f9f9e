#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "ramp/Edid.h"

namespace {

// A text of the monitor's that a line may show: printable ASCII, bounded.
void CheckText(const std::string& text, std::size_t longest)
{
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            std::fprintf(stderr, "unprintable byte 0x%02X in '%s'\n", static_cast<unsigned char>(c), text.c_str());
            std::abort();
        }
    }
    if (text.size() > longest) {
        std::fprintf(stderr, "'%s' longer than %zu bytes\n", text.c_str(), longest);
        std::abort();
    }
}

bool IsFraction(double value) { return value >= 0 && value < 1; }

}  // namespace

// Whatever the bytes, a refusal of one line or an EDID of printable texts and
// coordinates within 0 to 1.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kelvara::EdidOrRefusal result = kelvara::ParseEdid({data, size});
    if (const auto* refusal = std::get_if<kelvara::Refusal>(&result)) {
        CheckText(refusal->reason, 200);
        return 0;
    }
    const kelvara::Edid& edid = std::get<kelvara::Edid>(result);
    CheckText(edid.manufacturer, 3);
    CheckText(edid.monitorName, 13);
    for (const kelvara::Chromaticity& point : {edid.red, edid.green, edid.blue, edid.white}) {
        if (!IsFraction(point.x) || !IsFraction(point.y)) {
            std::fprintf(stderr, "chromaticity %g, %g outside 0 to 1\n", point.x, point.y);
            std::abort();
        }
    }
    if (edid.gamma && (*edid.gamma < 1 || *edid.gamma > 3.54)) {
        std::fprintf(stderr, "gamma %g\n", *edid.gamma);
        std::abort();
    }
    return 0;
}
