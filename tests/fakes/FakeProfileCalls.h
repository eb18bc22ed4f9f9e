#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ramp/ProfileCalls.h"

namespace kelvara::fake {

// One profile to be opened, with failures to order. Its tag is handed out as
// set here, whatever bytes the open was given.
struct FakeProfiles {
    bool openFails = false;
    bool presenceFails = false;
    bool readFails = false;
    std::optional<std::vector<unsigned char>> vcgtTag;  // none: the profile has no vcgt tag
    std::optional<std::u16string> description;           // none: the profile has none
    std::vector<unsigned char> openedBytes;              // what the last open was given
    std::vector<std::uint32_t> askedTags;                // every tag asked for, in order
    int openProfiles = 0;                                // opened and not yet closed
};

// Reset to its defaults before each test.
FakeProfiles& Profiles();

extern const ProfileCalls fakeProfileCalls;

}  // namespace kelvara::fake
