#include <windows.h>
#include <icm.h>

#include <cstdint>

#include "ramp/ProfileCalls.h"

namespace kelvara {

namespace {

HPROFILE HandleOf(ProfileHandle profile) { return static_cast<HPROFILE>(profile); }

// From memory, so that the file is read once, under the caller's own handle
// (a second open by name would meet its share mode 0), and a name without a
// folder is not looked up in the colour directory.
ProfileHandle Win32OpenColorProfile(std::span<const unsigned char> profileBytes)
{
    if (profileBytes.size() > MAXDWORD) {
        return nullptr;
    }
    PROFILE profile{};
    profile.dwType = PROFILE_MEMBUFFER;
    profile.pProfileData = const_cast<unsigned char*>(profileBytes.data());
    profile.cbDataSize = static_cast<DWORD>(profileBytes.size());
    return static_cast<ProfileHandle>(::OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING));
}

bool Win32IsColorProfileTagPresent(ProfileHandle profile, std::uint32_t tag, bool& present)
{
    BOOL isPresent = FALSE;
    if (!::IsColorProfileTagPresent(HandleOf(profile), tag, &isPresent)) {
        return false;
    }
    present = isPresent != FALSE;
    return true;
}

// A first call with no buffer fails and gives the size.
bool Win32GetColorProfileElement(ProfileHandle profile, std::uint32_t tag, std::vector<unsigned char>& element)
{
    DWORD size = 0;
    BOOL shared = FALSE;
    ::GetColorProfileElement(HandleOf(profile), tag, 0, &size, nullptr, &shared);
    if (size == 0) {
        return false;
    }
    element.resize(size);
    DWORD copied = size;
    return ::GetColorProfileElement(HandleOf(profile), tag, 0, &copied, element.data(), &shared) && copied == size;
}

void Win32CloseColorProfile(ProfileHandle profile) { ::CloseColorProfile(HandleOf(profile)); }

}  // namespace

const ProfileCalls win32ProfileCalls = {
    Win32OpenColorProfile, Win32IsColorProfileTagPresent, Win32GetColorProfileElement, Win32CloseColorProfile,
};

}  // namespace kelvara
