#pragma once

#include <cstddef>
#include <span>

#include "ramp/CalibrationCurves.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The calibration files that a load takes beside the dump.
enum class CalibrationKind {
    None,     // neither of these
    Profile,  // an ICC profile: 'acsp' at offset 36, where its header keeps the signature
    CalFile,  // an ArgyllCMS .cal file: its first word, after any blanks, is CAL
};

// A display profile with its vcgt tag takes a few KiB, a .cal file of 65536
// rows less than 3 MiB: a larger file is refused before it is decoded.
inline constexpr std::size_t kLargestCalibrationFile = std::size_t{16} * 1024 * 1024;

// What a file holds, told from its first bytes (the first 40 suffice).
CalibrationKind KindOfCalibration(std::span<const unsigned char> head);

// The curves of a whole calibration file of `kind`; a file of more than
// kLargestCalibrationFile bytes is refused as it is.
CurvesOrRefusal DecodeCalibration(const ProfileCalls& profiles, CalibrationKind kind,
                                  std::span<const unsigned char> bytes);

}  // namespace kelvara
