#pragma once

#include <array>
#include <span>

namespace kelvara {

// The MD5 digest of `bytes` (RFC 1321): colord and GNOME's profile stores
// name a profile "icc-" and the digest of its file in hexadecimal, and a
// profile registered under that name is the one they find again.
std::array<unsigned char, 16> Md5(std::span<const unsigned char> bytes);

}  // namespace kelvara
