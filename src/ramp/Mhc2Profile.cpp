#include "ramp/Mhc2Profile.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/RampResample.h"
#include "ramp/IccBytes.h"

namespace kelvara {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr double kReferenceWhite = 80;  // cd/m², IEC 61966-2-1's reference display

// The MHC2 tag: its fixed part, then the matrix, then the three LUTs.
constexpr std::uint32_t kMhc2HeaderBytes = 36;
constexpr std::uint32_t kMatrixBytes = 12 * 4;
constexpr std::uint32_t kArrayHeaderBytes = 8;  // 'sf32' and its reserved bytes

// XYZ to XYZ unchanged; the fourth column, which Windows does not use, 0.
constexpr std::array<double, 12> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// ---- the EDID's CTA-861 extension blocks

constexpr std::size_t kBlockBytes = 128;
constexpr unsigned char kCtaExtensionTag = 0x02;
constexpr unsigned kExtendedTagCode = 7;  // a data block whose first byte is its extended tag
constexpr unsigned char kHdrStaticMetadata = 6;

bool AddsUp(std::span<const unsigned char> block)
{
    unsigned sum = 0;
    for (const unsigned char byte : block) {
        sum += byte;
    }
    return sum % 256 == 0;
}

// 2^(code/32) as 2^(whole) * 2^(fraction), PowerOf taking bases below 1 only.
double TwoToThe32ndsOf(unsigned code)
{
    const double whole = static_cast<double>(1u << (code / 32));
    const unsigned rest = code % 32;
    return rest == 0 ? whole : whole / PowerOf(0.5, rest / 32.0);
}

double MaximumOfCode(unsigned char code) { return 50 * TwoToThe32ndsOf(code); }

// The HDR static metadata block's payload after its extended tag: the
// EOTFs, the descriptor types, then up to three luminance codes.
std::optional<DisplayLuminance> LuminanceOfMetadata(std::span<const unsigned char> payload)
{
    if (payload.size() < 3) {
        return std::nullopt;
    }
    DisplayLuminance luminance = ReferenceLuminance();
    luminance.peak = MaximumOfCode(payload[2]);
    if (payload.size() >= 4) {
        luminance.fullFrame = MaximumOfCode(payload[3]);
    }
    if (payload.size() >= 5) {
        const double code = payload[4] / 255.0;
        luminance.minimum = luminance.peak * code * code / 100;
    }
    luminance.fullFrame = std::min(luminance.fullFrame, luminance.peak);
    return luminance;
}

// The data block collection runs from byte 4 to the offset that byte 2 gives.
std::optional<DisplayLuminance> LuminanceOfCtaBlock(std::span<const unsigned char> block)
{
    const std::size_t end = std::min<std::size_t>(block[2], kBlockBytes - 1);
    for (std::size_t at = 4; at < end;) {
        const unsigned tag = block[at] >> 5;
        const std::size_t length = block[at] & 0x1F;
        if (at + 1 + length > end) {
            return std::nullopt;
        }
        const std::span<const unsigned char> data = block.subspan(at + 1, length);
        if (tag == kExtendedTagCode && length >= 1 && data[0] == kHdrStaticMetadata) {
            return LuminanceOfMetadata(data.subspan(1));
        }
        at += 1 + length;
    }
    return std::nullopt;
}

// ---- the tags

// The curve's levels over 65535: 0 and 65535 are 0 and 1 exactly.
void PutLut(Bytes& tag, const std::vector<std::uint16_t>& curve, std::size_t entries)
{
    std::vector<std::uint16_t> resampled(entries);
    ResampleRamp(curve, resampled);
    Put32(tag, Signature("sf32"));
    Put32(tag, 0);
    for (const std::uint16_t level : resampled) {
        PutS15Fixed16(tag, level / 65535.0);
    }
}

// XYZType: only Y counts, in cd/m²; X and Z those of the white at that luminance.
Bytes LuminanceTag(const XyzNumber& white, double luminance)
{
    Bytes tag = TagOfType("XYZ ");
    const double scale = white.Y > 0 ? luminance / white.Y : luminance;
    PutS15Fixed16(tag, white.X * scale);
    PutS15Fixed16(tag, luminance);
    PutS15Fixed16(tag, white.Z * scale);
    return tag;
}

}  // namespace

DisplayLuminance ReferenceLuminance() { return {kReferenceWhite, 0, kReferenceWhite}; }

DisplayLuminance SdrWhiteLuminance(double white) { return {white, ReferenceLuminance().minimum, white}; }

std::optional<DisplayLuminance> LuminanceOfEdid(std::span<const unsigned char> edid)
{
    if (edid.size() < kBlockBytes) {
        return std::nullopt;
    }
    const std::size_t extensions = edid[126];
    for (std::size_t i = 1; i <= extensions && (i + 1) * kBlockBytes <= edid.size(); ++i) {
        const std::span<const unsigned char> block = edid.subspan(i * kBlockBytes, kBlockBytes);
        if (block[0] != kCtaExtensionTag || !AddsUp(block)) {
            continue;
        }
        if (std::optional<DisplayLuminance> luminance = LuminanceOfCtaBlock(block)) {
            return luminance;
        }
    }
    return std::nullopt;
}

std::vector<unsigned char> Mhc2TagData(const CurvePlanes& curves, const DisplayLuminance& luminance)
{
    const auto entries = static_cast<std::uint32_t>(std::min(curves[0].size(), kLargestMhc2Lut));
    const std::uint32_t lutBytes = kArrayHeaderBytes + 4 * entries;
    const std::uint32_t firstLut = kMhc2HeaderBytes + kMatrixBytes;
    Bytes tag = TagOfType("MHC2");
    Put32(tag, entries);
    PutS15Fixed16(tag, luminance.minimum);
    PutS15Fixed16(tag, luminance.peak);
    Put32(tag, kMhc2HeaderBytes);
    for (std::uint32_t plane = 0; plane < 3; ++plane) {
        Put32(tag, firstLut + plane * lutBytes);
    }
    for (const double element : kIdentity) {
        PutS15Fixed16(tag, element);
    }
    for (const std::vector<std::uint16_t>& curve : curves) {
        PutLut(tag, curve, entries);
    }
    return tag;
}

std::vector<unsigned char> MakeMhc2Profile(const DisplayProfileFacts& facts, const DisplayLuminance& luminance)
{
    const ProfileTag tags[] = {
        {Signature("lumi"), LuminanceTag(facts.colours.white, luminance.fullFrame)},
        {Signature("MHC2"), Mhc2TagData(facts.curves, luminance)},
    };
    return MakeDisplayProfile(facts, tags);
}

}  // namespace kelvara
