#include "common/GammaRamp.h"

#include <cstdlib>

namespace kelvara {

// The first entry wins a tie, so that the report names where the difference begins.
RampDifference LargestDifference(const GammaRamp& a, const GammaRamp& b)
{
    RampDifference largest;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const int amount = std::abs(int{PlaneOf(a, plane)[i]} - int{PlaneOf(b, plane)[i]});
            if (amount > largest.amount) {
                largest = {amount, plane, static_cast<int>(i)};
            }
        }
    }
    return largest;
}

RampDifference FirstDifference(const GammaRamp& a, const GammaRamp& b)
{
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const int amount = std::abs(int{PlaneOf(a, plane)[i]} - int{PlaneOf(b, plane)[i]});
            if (amount > kReadBackTolerance) {
                return {amount, plane, static_cast<int>(i)};
            }
        }
    }
    return {};
}

bool RampsAgree(const GammaRamp& a, const GammaRamp& b) { return LargestDifference(a, b).amount <= kReadBackTolerance; }

}  // namespace kelvara
