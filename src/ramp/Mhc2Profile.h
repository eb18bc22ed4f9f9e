#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ramp/CalibrationCurves.h"
#include "ramp/DisplayProfile.h"

namespace kelvara {

// The luminance of a display in cd/m² (nits), as Windows' Advanced Color
// takes it from a profile: the ST.2086 figures of the MHC2 tag and the
// luminance tag.
struct DisplayLuminance {
    double peak = 0;       // MHC2's peak luminance, of a small part of the screen
    double minimum = 0;    // MHC2's minimum luminance
    double fullFrame = 0;  // the luminance tag's: of the whole screen in white
};

// sRGB's reference display (IEC 61966-2-1): white at 80 cd/m², over the
// whole screen as on a part of it, and black at 0 (its model has no offset).
DisplayLuminance ReferenceLuminance();

// The highest luminance a display signal can ask for, cd/m²: SMPTE ST 2084's.
inline constexpr double kHighestLuminance = 10000;

// A display whose white is `white` cd/m², over the whole screen as on a part
// of it, and whose black is the reference display's: SDR content on a
// display in SDR with automatic colour management, its white where Windows
// puts it (DISPLAYCONFIG_SDR_WHITE_LEVEL).
DisplayLuminance SdrWhiteLuminance(double white);

// The figures of an EDID's CTA-861 HDR static metadata data block: desired
// content maximum luminance 50 * 2^(v/32), maximum frame-average luminance
// the same, minimum luminance maximum * (v/255)^2 / 100; none when no
// extension block that adds up carries a maximum. A figure the block leaves
// out is the reference one, the full frame no more than the peak. Reads no
// byte beyond `edid`.
std::optional<DisplayLuminance> LuminanceOfEdid(std::span<const unsigned char> edid);

// The most entries a regamma LUT of the MHC2 tag holds.
inline constexpr std::size_t kLargestMhc2Lut = 4096;

// Microsoft's "MHC2" private tag, as its hardware display colour calibration
// pipeline documents it: the entry count, the minimum and peak luminance
// (s15Fixed16), the offsets (from the tag's start) of an identity 3x4
// XYZ-to-XYZ matrix (twelve s15Fixed16 numbers, row by row) and of three
// regamma LUTs, red, green and blue, each an s15Fixed16ArrayType ('sf32')
// of the curve normalised to 0..1, at the curves' own resolution, resampled
// to kLargestMhc2Lut where they have more entries.
std::vector<unsigned char> Mhc2TagData(const CurvePlanes& curves, const DisplayLuminance& luminance);

// The display profile of MakeDisplayProfile, its vcgt kept for the older
// pipeline, with the luminance tag and the MHC2 tag that Windows' Advanced
// Color and its calibration loader take: the profile's curves reach an
// Advanced Color display as the MHC2 tag's LUTs.
std::vector<unsigned char> MakeMhc2Profile(const DisplayProfileFacts& facts, const DisplayLuminance& luminance);

}  // namespace kelvara
