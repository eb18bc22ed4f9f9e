#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "ramp/CalibrationCurves.h"

namespace kelvara::fuzz {

// Whatever the input, a decoder answers one line: a description of what it
// read, or the reason it refused. Anything else stops the fuzzer.
inline void CheckOutcome(const CurvesOrRefusal& outcome)
{
    const std::string& line = std::holds_alternative<Refusal>(outcome) ? std::get<Refusal>(outcome).reason
                                                                       : std::get<DecodedCurves>(outcome).description;
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "not one line: '%s'\n", line.c_str());
        std::abort();
    }
}

}  // namespace kelvara::fuzz
