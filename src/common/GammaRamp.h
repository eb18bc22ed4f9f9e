#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kelvara {

inline constexpr std::size_t kRampEntries = 256;

using RampPlane = std::array<std::uint16_t, kRampEntries>;

// The screen's lookup table: entry i of a plane is the output level for input
// level i. Memory image and dump file image are the same 1536 bytes.
struct GammaRamp {
    RampPlane red{};
    RampPlane green{};
    RampPlane blue{};
};

inline constexpr std::size_t kDumpFileBytes = sizeof(GammaRamp);

// The planes by number, in their order: 0 red, 1 green, 2 blue.
inline constexpr int kRampPlanes = 3;

inline RampPlane& PlaneOf(GammaRamp& ramp, int plane)
{
    RampPlane* const planes[] = {&ramp.red, &ramp.green, &ramp.blue};
    return *planes[plane];
}

inline const RampPlane& PlaneOf(const GammaRamp& ramp, int plane)
{
    const RampPlane* const planes[] = {&ramp.red, &ramp.green, &ramp.blue};
    return *planes[plane];
}

inline const char* PlaneName(int plane)
{
    constexpr const char* kNames[] = {"red", "green", "blue"};
    return kNames[plane];
}

static_assert(kDumpFileBytes == 1536, "three planes of 256 16-bit values, no padding");
static_assert(std::endian::native == std::endian::little,
              "the dump file holds little-endian values, written as the memory image");

// Drivers keep fewer than 16 bits per entry, so a ramp that a screen holds
// reads back within one 8-bit step of what was set.
inline constexpr int kReadBackTolerance = 257;

// The entry where two ramps differ most.
struct RampDifference {
    int amount = 0;  // absolute difference of the two values
    int plane = 0;   // 0 red, 1 green, 2 blue
    int entry = 0;
};

RampDifference LargestDifference(const GammaRamp& a, const GammaRamp& b);

// The first entry, red to blue and each plane from 0, where the two ramps lie
// more than kReadBackTolerance apart; an amount of 0 when none does.
RampDifference FirstDifference(const GammaRamp& a, const GammaRamp& b);

// True when every entry of the two ramps is within kReadBackTolerance.
bool RampsAgree(const GammaRamp& a, const GammaRamp& b);

}  // namespace kelvara
