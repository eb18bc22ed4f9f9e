#pragma once

#include <cstdint>
#include <vector>

#include "ramp/CalibrationCurves.h"

namespace kelvara {

// The big-endian bytes that ICC profiles are made of, shared by the writers
// of the display profile and of its tags.

// Signatures as their four characters read big-endian.
constexpr std::uint32_t Signature(const char (&name)[5])
{
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 | static_cast<unsigned char>(name[3]);
}

inline void Put16(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value));
}

inline void Put32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    Put16(bytes, value >> 16);
    Put16(bytes, value & 0xFFFF);
}

// s15Fixed16Number: the value in units of 1/65536, nearest, two's complement.
inline void PutS15Fixed16(std::vector<unsigned char>& bytes, double value)
{
    Put32(bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(RoundedToNearest(value * 65536))));
}

// A tag's type signature and its four reserved bytes.
inline std::vector<unsigned char> TagOfType(const char (&type)[5])
{
    std::vector<unsigned char> tag;
    Put32(tag, Signature(type));
    Put32(tag, 0);
    return tag;
}

}  // namespace kelvara
