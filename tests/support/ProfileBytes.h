#pragma once

// An ICC profile's bytes read by hand, apart from any profile library: its
// big-endian numbers and the data of a tag as its tag table gives it.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::support {

using Bytes = std::vector<unsigned char>;

std::uint32_t Be16(const Bytes& bytes, std::size_t at);
std::uint32_t Be32(const Bytes& bytes, std::size_t at);
std::string TextAt(const Bytes& bytes, std::size_t at, std::size_t size);

struct TagEntry {
    std::string signature;
    std::uint32_t offset;
    std::uint32_t size;
};

// The tag table of the profile; throws when it reaches past the bytes.
std::vector<TagEntry> TagTable(const Bytes& profile);

// The tag's data; empty when the profile has no such tag.
Bytes TagData(const Bytes& profile, const std::string& signature);

// The vcgt table's curves, red, green, blue; throws unless it is a table of
// three channels of 16-bit entries.
std::vector<std::vector<std::uint16_t>> VcgtCurves(const Bytes& profile);

// The ASCII text of the profile's 'desc' tag (textDescriptionType).
std::string DescriptionOf(const Bytes& profile);

}  // namespace kelvara::support
