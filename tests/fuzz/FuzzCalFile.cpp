#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CheckOutcome.h"
#include "ramp/CalFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kelvara::fuzz::CheckOutcome(kelvara::DecodeCalFile({reinterpret_cast<const char*>(data), size}));
    return 0;
}
