#include "ramp/VcgtTag.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/RampResample.h"

namespace kelvara {

namespace {

constexpr std::size_t kTagHeaderBytes = 12;    // type signature, reserved, gamma type
constexpr std::size_t kTableHeaderBytes = 18;  // then channels, entries per channel, bytes per entry
constexpr std::size_t kFormulaBytes = 48;      // then gamma, minimum, maximum of red, green, blue
constexpr std::uint32_t kTableType = 0;
constexpr std::uint32_t kFormulaType = 1;

std::uint32_t BigEndian16(std::span<const unsigned char> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

std::uint32_t BigEndian32(std::span<const unsigned char> bytes, std::size_t at)
{
    return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2);
}

double S15Fixed16(std::span<const unsigned char> bytes, std::size_t at)
{
    return static_cast<std::int32_t>(BigEndian32(bytes, at)) / 65536.0;
}

Refusal Refuse(std::string reason) { return Refusal{std::move(reason)}; }

std::string Counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Channel after channel, each entry after entry; 8-bit entries span the
// 16-bit range as v * 257, so that 255 reaches 65535.
CurvesOrRefusal DecodeTable(std::span<const unsigned char> tag)
{
    if (tag.size() < kTableHeaderBytes) {
        return Refuse("vcgt table truncated: " + Counted(tag.size(), "byte") + ", its header needs " +
                      std::to_string(kTableHeaderBytes));
    }
    const std::uint32_t channels = BigEndian16(tag, 12);
    const std::uint32_t entries = BigEndian16(tag, 14);
    const std::uint32_t entryBytes = BigEndian16(tag, 16);
    if (channels != 1 && channels != 3) {
        return Refuse("vcgt table with " + Counted(channels, "channel") + " (1 or 3 are supported)");
    }
    if (entryBytes != 1 && entryBytes != 2) {
        return Refuse("vcgt table with entries of " + Counted(entryBytes, "byte") + " (1 or 2 are supported)");
    }
    if (entries < 2) {
        return Refuse("vcgt table with too few entries: " + std::to_string(entries) + " (at least 2 are needed)");
    }
    const std::size_t needed = kTableHeaderBytes + std::size_t{channels} * entries * entryBytes;
    if (tag.size() != needed) {
        return Refuse("vcgt table size mismatch: " + Counted(channels, "channel") + " of " + std::to_string(entries) +
                      " entries of " + Counted(entryBytes, "byte") + " need " + std::to_string(needed) +
                      " bytes, the tag holds " + std::to_string(tag.size()));
    }
    DecodedCurves curves;
    for (int plane = 0; plane < 3; ++plane) {
        const std::size_t start = kTableHeaderBytes + (channels == 1 ? 0 : plane) * std::size_t{entries} * entryBytes;
        std::vector<std::uint16_t>& curve = curves.curves[plane];
        curve.resize(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            curve[i] = static_cast<std::uint16_t>(entryBytes == 2 ? BigEndian16(tag, start + 2 * i)
                                                                  : tag[start + i] * 257u);
        }
        ResampleRamp(curve, PlaneOf(curves.ramp, plane));
    }
    curves.description = "vcgt table: " + Counted(channels, "channel") + ", " + std::to_string(entries) +
                         " entries of " + std::to_string(entryBytes * 8) + " bits";
    return curves;
}

Refusal RefuseLevel(const std::string& what, double value)
{
    return Refuse("vcgt formula with " + what + " " + NumberText(value) + " (it must lie within 0 to 1)");
}

struct Formula {
    double gamma = 1;
    double minimum = 0;
    double maximum = 1;
};

// Output = minimum + (maximum - minimum) * x^gamma at x = i / 255, as Apple's
// ColorSync defines the type (CMVideoCardGammaFormula) and Little CMS reads it
// (Type_vcgt_Read: a parametric curve (max - min) * X^gamma + min). ArgyllCMS
// is no reference here: iccvcgt -x and dispwin give all three channels blue's
// formula and start it at 0 (measured).
CurvesOrRefusal DecodeFormula(std::span<const unsigned char> tag)
{
    if (tag.size() != kFormulaBytes) {
        return Refuse("vcgt formula size mismatch: it needs " + std::to_string(kFormulaBytes) +
                      " bytes, the tag holds " + std::to_string(tag.size()));
    }
    std::array<Formula, 3> formulas;
    for (int plane = 0; plane < 3; ++plane) {
        Formula& formula = formulas[plane];
        const std::size_t at = kTagHeaderBytes + 12 * static_cast<std::size_t>(plane);
        formula = {S15Fixed16(tag, at), S15Fixed16(tag, at + 4), S15Fixed16(tag, at + 8)};
        const std::string name = PlaneName(plane);
        if (formula.gamma <= 0) {
            return Refuse("vcgt formula with " + name + " gamma " + NumberText(formula.gamma) +
                          " (it must be above 0)");
        }
        if (formula.minimum < 0 || formula.minimum > 1) {
            return RefuseLevel(name + " minimum", formula.minimum);
        }
        if (formula.maximum < 0 || formula.maximum > 1) {
            return RefuseLevel(name + " maximum", formula.maximum);
        }
    }
    DecodedCurves curves;
    for (int plane = 0; plane < 3; ++plane) {
        const Formula& formula = formulas[plane];
        RampPlane& out = PlaneOf(curves.ramp, plane);
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const double x = static_cast<double>(i) / (kRampEntries - 1);
            const double level = formula.minimum + (formula.maximum - formula.minimum) * PowerOf(x, formula.gamma);
            out[i] = EntryOf(level);
        }
        curves.curves[plane].assign(out.begin(), out.end());
    }
    const auto threeOf = [&formulas](double Formula::*field) {
        std::string text;
        for (const Formula& formula : formulas) {
            text += ' ';
            text += NumberText(formula.*field, 2);
        }
        return text;
    };
    curves.description = "vcgt formula: gamma" + threeOf(&Formula::gamma) + ", minimum" +
                         threeOf(&Formula::minimum) + ", maximum" + threeOf(&Formula::maximum);
    return curves;
}

}  // namespace

CurvesOrRefusal DecodeVcgtTag(std::span<const unsigned char> tag)
{
    if (tag.size() < kTagHeaderBytes) {
        return Refuse("vcgt tag truncated: " + Counted(tag.size(), "byte") + ", its header needs " +
                      std::to_string(kTagHeaderBytes));
    }
    if (tag[0] != 'v' || tag[1] != 'c' || tag[2] != 'g' || tag[3] != 't') {
        return Refuse("vcgt tag does not begin with its type signature 'vcgt'");
    }
    const std::uint32_t gammaType = BigEndian32(tag, 8);
    if (gammaType == kTableType) {
        return DecodeTable(tag);
    }
    if (gammaType == kFormulaType) {
        return DecodeFormula(tag);
    }
    return Refuse("vcgt tag of unknown gamma type " + std::to_string(gammaType) + " (0 is a table, 1 a formula)");
}

}  // namespace kelvara
