#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvara {

// Each platform defines this; the core only passes the handle back.
struct ProfileState;
using ProfileHandle = ProfileState*;  // an open ICC profile; null when none could be had

// The tag signature 'vcgt' as the profile libraries take it: its four
// characters read as one big-endian number.
inline constexpr std::uint32_t kVcgtTag = 0x76636774;

inline bool NoProfileDescription(ProfileHandle, std::u16string&) { return false; }

// The ICC profile calls of one platform, on a profile held in memory (the
// caller has read the file). The profile library parses the container; the
// core decodes the tag it hands over.
struct ProfileCalls {
    // Null when the library does not take the bytes as a profile.
    ProfileHandle (*OpenColorProfileW)(std::span<const unsigned char> profileBytes);
    // False when the profile cannot be asked.
    bool (*IsColorProfileTagPresent)(ProfileHandle profile, std::uint32_t tag, bool& present);
    // The tag's bytes as stored, its type signature first; false when they cannot be had.
    bool (*GetColorProfileElement)(ProfileHandle profile, std::uint32_t tag, std::vector<unsigned char>& element);
    void (*CloseColorProfile)(ProfileHandle profile);
    // The profile's description (its 'desc' tag) in English where it has
    // one, else in its first language; false when it has none or an empty one.
    bool (*GetColorProfileDescription)(ProfileHandle profile, std::u16string& description) = NoProfileDescription;
};

// The tables of the platform layers beside this file; a build links one.
extern const ProfileCalls lcmsProfileCalls;
extern const ProfileCalls win32ProfileCalls;

}  // namespace kelvara
