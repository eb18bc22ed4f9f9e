#include "support/Mhc2Bytes.h"

#include <stdexcept>
#include <string>

namespace kelvara::support {

namespace {

std::int32_t S15Fixed16At(const Bytes& bytes, std::size_t at) { return static_cast<std::int32_t>(Be32(bytes, at)); }

void Require(bool holds, const std::string& what)
{
    if (!holds) {
        throw std::runtime_error("MHC2 tag: " + what);
    }
}

}  // namespace

double FromS15Fixed16(std::int32_t value) { return value / 65536.0; }

Mhc2 Mhc2Of(const Bytes& profile)
{
    const Bytes tag = TagData(profile, "MHC2");
    Require(tag.size() >= 36, "none, or shorter than its fixed part");
    Require(TextAt(tag, 0, 4) == "MHC2", "type signature " + TextAt(tag, 0, 4));
    Require(Be32(tag, 4) == 0, "reserved field not 0");
    Mhc2 mhc2;
    mhc2.entries = Be32(tag, 8);
    Require(mhc2.entries >= 1 && mhc2.entries <= 4096, "entry count " + std::to_string(mhc2.entries));
    mhc2.minimumLuminance = S15Fixed16At(tag, 12);
    mhc2.peakLuminance = S15Fixed16At(tag, 16);
    mhc2.matrixOffset = Be32(tag, 20);
    Require(std::size_t{mhc2.matrixOffset} + 48 <= tag.size(), "matrix past the tag");
    for (std::size_t i = 0; i < 12; ++i) {
        mhc2.matrix[i] = S15Fixed16At(tag, mhc2.matrixOffset + 4 * i);
    }
    for (std::size_t plane = 0; plane < 3; ++plane) {
        const std::uint32_t at = Be32(tag, 24 + 4 * plane);
        mhc2.lutOffsets[plane] = at;
        Require(std::size_t{at} + 8 + 4 * std::size_t{mhc2.entries} <= tag.size(),
                "LUT " + std::to_string(plane) + " past the tag");
        Require(TextAt(tag, at, 4) == "sf32", "LUT " + std::to_string(plane) + " not an sf32 array");
        Require(Be32(tag, at + 4) == 0, "LUT " + std::to_string(plane) + " reserved field not 0");
        for (std::size_t i = 0; i < mhc2.entries; ++i) {
            mhc2.luts[plane].push_back(S15Fixed16At(tag, at + 8 + 4 * i));
        }
    }
    return mhc2;
}

}  // namespace kelvara::support
