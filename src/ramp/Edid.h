#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ramp/CalibrationCurves.h"

namespace kelvara {

// A point of the CIE 1931 xy chromaticity diagram.
struct Chromaticity {
    double x = 0;
    double y = 0;
};

// What a monitor's EDID base block (VESA E-EDID 1.3 and 1.4) says of the
// monitor, as far as a display profile uses it. The monitor's own bytes: the
// texts hold printable ASCII only, every other byte shown as '?'.
struct Edid {
    std::string manufacturer;        // its three-letter PNP ID ("DEL"); empty when a letter is out of range
    std::uint16_t productCode = 0;   // the manufacturer's product code
    std::uint32_t serialNumber = 0;  // 0 when the monitor gives none
    std::string monitorName;         // the monitor name descriptor, without its padding; empty when there is none
    Chromaticity red, green, blue, white;  // each coordinate a 10-bit fraction of 1024
    std::optional<double> gamma;           // none when the block leaves it to an extension
};

using EdidOrRefusal = std::variant<Edid, Refusal>;

inline constexpr std::size_t kEdidBlockBytes = 128;

// Reads the base block, the first 128 bytes; extension blocks after it are
// not read. Refuses a block that is cut short, lacks the fixed header, or
// whose checksum does not add up. Reads no byte beyond `bytes`.
EdidOrRefusal ParseEdid(std::span<const unsigned char> bytes);

}  // namespace kelvara
