#include "support/ProfileBytes.h"

#include <stdexcept>

namespace kelvara::support {

std::uint32_t Be16(const Bytes& bytes, std::size_t at) { return std::uint32_t{bytes.at(at)} << 8 | bytes.at(at + 1); }

std::uint32_t Be32(const Bytes& bytes, std::size_t at) { return Be16(bytes, at) << 16 | Be16(bytes, at + 2); }

std::string TextAt(const Bytes& bytes, std::size_t at, std::size_t size)
{
    if (at + size > bytes.size()) {
        throw std::out_of_range("text past the end of the bytes");
    }
    return std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
}

std::vector<TagEntry> TagTable(const Bytes& profile)
{
    std::vector<TagEntry> entries;
    for (std::uint32_t i = 0; i < Be32(profile, 128); ++i) {
        const std::size_t at = 132 + 12 * std::size_t{i};
        entries.push_back({TextAt(profile, at, 4), Be32(profile, at + 4), Be32(profile, at + 8)});
        if (std::size_t{entries.back().offset} + entries.back().size > profile.size()) {
            throw std::out_of_range("tag " + entries.back().signature + " reaches past the profile");
        }
    }
    return entries;
}

Bytes TagData(const Bytes& profile, const std::string& signature)
{
    for (const TagEntry& entry : TagTable(profile)) {
        if (entry.signature == signature) {
            return Bytes(profile.begin() + entry.offset, profile.begin() + entry.offset + entry.size);
        }
    }
    return {};
}

std::vector<std::vector<std::uint16_t>> VcgtCurves(const Bytes& profile)
{
    const Bytes tag = TagData(profile, "vcgt");
    if (tag.size() < 18 || TextAt(tag, 0, 4) != "vcgt" || Be32(tag, 8) != 0 || Be16(tag, 12) != 3 ||
        Be16(tag, 16) != 2 || tag.size() != 18 + 6 * std::size_t{Be16(tag, 14)}) {
        throw std::runtime_error("no vcgt table of three channels of 16-bit entries");
    }
    const std::size_t entries = Be16(tag, 14);
    std::vector<std::vector<std::uint16_t>> curves(3);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        for (std::size_t i = 0; i < entries; ++i) {
            curves[plane].push_back(static_cast<std::uint16_t>(Be16(tag, 18 + 2 * (plane * entries + i))));
        }
    }
    return curves;
}

std::string DescriptionOf(const Bytes& profile)
{
    const Bytes tag = TagData(profile, "desc");
    const std::uint32_t count = Be32(tag, 8);
    if (count == 0) {
        throw std::runtime_error("a desc tag without text");
    }
    return TextAt(tag, 12, count - 1);
}

}  // namespace kelvara::support
