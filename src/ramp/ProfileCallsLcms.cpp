#include <lcms2.h>

#include <cstdint>

#include "ramp/ProfileCalls.h"

namespace kelvara {

namespace {

cmsHPROFILE CmsProfileOf(ProfileHandle profile) { return static_cast<cmsHPROFILE>(profile); }

// Little CMS copies the bytes, so they need not outlive the handle.
ProfileHandle LcmsOpenColorProfile(std::span<const unsigned char> profileBytes)
{
    if (profileBytes.size() > UINT32_MAX) {
        return nullptr;
    }
    return static_cast<ProfileHandle>(
        cmsOpenProfileFromMem(profileBytes.data(), static_cast<cmsUInt32Number>(profileBytes.size())));
}

bool LcmsIsColorProfileTagPresent(ProfileHandle profile, std::uint32_t tag, bool& present)
{
    present = cmsIsTag(CmsProfileOf(profile), static_cast<cmsTagSignature>(tag)) != 0;
    return true;
}

// A first call with no buffer gives the size; 0 also stands for failure.
bool LcmsGetColorProfileElement(ProfileHandle profile, std::uint32_t tag, std::vector<unsigned char>& element)
{
    const cmsTagSignature signature = static_cast<cmsTagSignature>(tag);
    const cmsUInt32Number size = cmsReadRawTag(CmsProfileOf(profile), signature, nullptr, 0);
    if (size == 0) {
        return false;
    }
    element.resize(size);
    return cmsReadRawTag(CmsProfileOf(profile), signature, element.data(), size) == size;
}

void LcmsCloseColorProfile(ProfileHandle profile) { cmsCloseProfile(CmsProfileOf(profile)); }

}  // namespace

const ProfileCalls lcmsProfileCalls = {
    LcmsOpenColorProfile, LcmsIsColorProfileTagPresent, LcmsGetColorProfileElement, LcmsCloseColorProfile,
};

}  // namespace kelvara
