#include "ramp/Edid.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace kelvara {

namespace {

constexpr std::array<unsigned char, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kManufacturerAt = 8;   // big-endian: three letters of five bits, 1 for 'A'
constexpr std::size_t kProductAt = 10;       // little-endian
constexpr std::size_t kSerialAt = 12;        // little-endian
constexpr std::size_t kGammaAt = 23;         // (gamma * 100) - 100; 0xFF: given elsewhere
constexpr std::size_t kChromaticityAt = 25;  // the low bits of all eight, then the high bits of each
constexpr std::size_t kDescriptorsAt = 54;   // four of 18 bytes
constexpr std::size_t kDescriptorBytes = 18;
constexpr unsigned char kMonitorNameTag = 0xFC;
constexpr std::size_t kDescriptorTextAt = 5;  // 13 bytes, ended by a line feed, padded with spaces
constexpr unsigned char kNoGamma = 0xFF;

std::string Manufacturer(std::span<const unsigned char> block)
{
    const unsigned packed = unsigned{block[kManufacturerAt]} << 8 | block[kManufacturerAt + 1];
    std::string letters;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const unsigned letter = packed >> shift & 0x1F;
        if (letter < 1 || letter > 26) {
            return "";
        }
        letters += static_cast<char>('A' + letter - 1);
    }
    return letters;
}

// The eight 10-bit coordinates, red x first: each has its high 8 bits in a
// byte of its own and its low 2 bits in one of the two bytes before them.
Chromaticity ChromaticityAt(std::span<const unsigned char> block, int index)
{
    const auto coordinate = [block](int n) {
        const unsigned low = block[kChromaticityAt + n / 4] >> (6 - 2 * (n % 4)) & 0x3;
        const unsigned high = block[kChromaticityAt + 2 + n];
        return static_cast<double>(high << 2 | low) / 1024;
    };
    return {coordinate(2 * index), coordinate(2 * index + 1)};
}

// A display descriptor's text: up to its line feed, trailing spaces dropped.
std::string DescriptorText(std::span<const unsigned char> descriptor)
{
    std::string text;
    for (std::size_t at = kDescriptorTextAt; at < kDescriptorBytes && descriptor[at] != '\n'; ++at) {
        const unsigned char c = descriptor[at];
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The first monitor name descriptor; a display descriptor starts with two
// zero bytes where a timing has its pixel clock.
std::string MonitorName(std::span<const unsigned char> block)
{
    for (std::size_t at = kDescriptorsAt; at + kDescriptorBytes <= kEdidBlockBytes; at += kDescriptorBytes) {
        const std::span<const unsigned char> descriptor = block.subspan(at, kDescriptorBytes);
        if (descriptor[0] == 0 && descriptor[1] == 0 && descriptor[3] == kMonitorNameTag) {
            return DescriptorText(descriptor);
        }
    }
    return "";
}

}  // namespace

EdidOrRefusal ParseEdid(std::span<const unsigned char> bytes)
{
    if (bytes.size() < kEdidBlockBytes) {
        return Refusal{"EDID of " + std::to_string(bytes.size()) + " bytes: its base block needs " +
                       std::to_string(kEdidBlockBytes)};
    }
    const std::span<const unsigned char> block = bytes.first(kEdidBlockBytes);
    if (!std::equal(kHeader.begin(), kHeader.end(), block.begin())) {
        return Refusal{"EDID without its fixed header 00 FF FF FF FF FF FF 00"};
    }
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0u) % 256;
    if (sum != 0) {
        return Refusal{"EDID base block whose checksum does not add up (its bytes sum to " + std::to_string(sum) +
                       " modulo 256, not 0)"};
    }
    Edid edid;
    edid.manufacturer = Manufacturer(block);
    edid.productCode = static_cast<std::uint16_t>(block[kProductAt] | block[kProductAt + 1] << 8);
    edid.serialNumber = std::uint32_t{block[kSerialAt]} | std::uint32_t{block[kSerialAt + 1]} << 8 |
                        std::uint32_t{block[kSerialAt + 2]} << 16 | std::uint32_t{block[kSerialAt + 3]} << 24;
    edid.monitorName = MonitorName(block);
    edid.red = ChromaticityAt(block, 0);
    edid.green = ChromaticityAt(block, 1);
    edid.blue = ChromaticityAt(block, 2);
    edid.white = ChromaticityAt(block, 3);
    if (block[kGammaAt] != kNoGamma) {
        edid.gamma = (block[kGammaAt] + 100) / 100.0;
    }
    return edid;
}

}  // namespace kelvara
