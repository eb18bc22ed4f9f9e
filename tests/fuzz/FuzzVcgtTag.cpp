#include <cstddef>
#include <cstdint>

#include "CheckOutcome.h"
#include "ramp/VcgtTag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kelvara::fuzz::CheckOutcome(kelvara::DecodeVcgtTag({data, size}));
    return 0;
}
