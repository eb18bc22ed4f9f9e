#include "display/dbus/Md5.h"

#include <cstdint>
#include <vector>

namespace kelvara {

namespace {

// The shifts of each round's steps, and the sines' constants, from RFC 1321.
constexpr std::uint32_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::uint32_t RotateLeft(std::uint32_t value, std::uint32_t by) { return (value << by) | (value >> (32 - by)); }

}  // namespace

std::array<unsigned char, 16> Md5(std::span<const unsigned char> bytes)
{
    // The message, a 1 bit, zeros to 56 bytes modulo 64, its length in bits (little-endian).
    std::vector<unsigned char> padded(bytes.begin(), bytes.end());
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) {
        padded.push_back(0);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        padded.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (std::size_t block = 0; block < padded.size(); block += 64) {
        std::uint32_t words[16];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* at = &padded[block + 4 * static_cast<std::size_t>(i)];
            words[i] = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (std::uint32_t step = 0; step < 64; ++step) {
            std::uint32_t mixed = 0;
            std::uint32_t word = 0;
            if (step < 16) {
                mixed = (b & c) | (~b & d);
                word = step;
            } else if (step < 32) {
                mixed = (d & b) | (~d & c);
                word = (5 * step + 1) % 16;
            } else if (step < 48) {
                mixed = b ^ c ^ d;
                word = (3 * step + 5) % 16;
            } else {
                mixed = c ^ (b | ~d);
                word = (7 * step) % 16;
            }
            const std::uint32_t next = d;
            d = c;
            c = b;
            b += RotateLeft(a + mixed + kSines[step] + words[word], kShifts[step]);
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
    std::array<unsigned char, 16> digest{};
    for (int i = 0; i < 16; ++i) {
        digest[static_cast<std::size_t>(i)] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

}  // namespace kelvara
