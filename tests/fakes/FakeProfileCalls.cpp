#include "fakes/FakeProfileCalls.h"

namespace kelvara::fake {

namespace {

// Any address will do for the one profile: the core only hands it back.
ProfileHandle TheProfile()
{
    static int profile;
    return reinterpret_cast<ProfileHandle>(&profile);
}

ProfileHandle FakeOpenColorProfile(std::span<const unsigned char> profileBytes)
{
    Profiles().openedBytes.assign(profileBytes.begin(), profileBytes.end());
    if (Profiles().openFails) {
        return nullptr;
    }
    ++Profiles().openProfiles;
    return TheProfile();
}

bool FakeIsColorProfileTagPresent(ProfileHandle profile, std::uint32_t tag, bool& present)
{
    Profiles().askedTags.push_back(tag);
    if (profile != TheProfile() || Profiles().presenceFails) {
        return false;
    }
    present = tag == kVcgtTag && Profiles().vcgtTag.has_value();
    return true;
}

bool FakeGetColorProfileElement(ProfileHandle profile, std::uint32_t tag, std::vector<unsigned char>& element)
{
    Profiles().askedTags.push_back(tag);
    if (profile != TheProfile() || Profiles().readFails || tag != kVcgtTag || !Profiles().vcgtTag) {
        return false;
    }
    element = *Profiles().vcgtTag;
    return true;
}

bool FakeGetColorProfileDescription(ProfileHandle profile, std::u16string& description)
{
    if (profile != TheProfile() || !Profiles().description) {
        return false;
    }
    description = *Profiles().description;
    return true;
}

void FakeCloseColorProfile(ProfileHandle profile)
{
    if (profile == TheProfile()) {
        --Profiles().openProfiles;
    }
}

}  // namespace

FakeProfiles& Profiles()
{
    static FakeProfiles profiles;
    return profiles;
}

const ProfileCalls fakeProfileCalls = {
    FakeOpenColorProfile,  FakeIsColorProfileTagPresent,   FakeGetColorProfileElement,
    FakeCloseColorProfile, FakeGetColorProfileDescription,
};

}  // namespace kelvara::fake
