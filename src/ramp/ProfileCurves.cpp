#include "ramp/ProfileCurves.h"

#include <vector>

#include "ramp/VcgtTag.h"

namespace kelvara {

namespace {

// An open profile, closed on every way out.
class OpenProfile {
public:
    OpenProfile(const ProfileCalls& profiles, ProfileHandle handle) : profiles_(profiles), handle_(handle) {}
    ~OpenProfile()
    {
        if (handle_ != nullptr) {
            profiles_.CloseColorProfile(handle_);
        }
    }
    OpenProfile(const OpenProfile&) = delete;
    OpenProfile& operator=(const OpenProfile&) = delete;

    ProfileHandle handle() const { return handle_; }

private:
    const ProfileCalls& profiles_;
    ProfileHandle handle_;
};

}  // namespace

CurvesOrRefusal ReadProfileCurves(const ProfileCalls& profiles, std::span<const unsigned char> profileBytes)
{
    const OpenProfile profile(profiles, profiles.OpenColorProfileW(profileBytes));
    if (profile.handle() == nullptr) {
        return Refusal{"ICC profile that the colour library cannot open"};
    }
    bool present = false;
    if (!profiles.IsColorProfileTagPresent(profile.handle(), kVcgtTag, present)) {
        return Refusal{"ICC profile whose tags cannot be read"};
    }
    if (!present) {
        return Refusal{"ICC profile without a vcgt tag: it holds no calibration curves"};
    }
    std::vector<unsigned char> tag;
    if (!profiles.GetColorProfileElement(profile.handle(), kVcgtTag, tag)) {
        return Refusal{"ICC profile whose vcgt tag cannot be read"};
    }
    return DecodeVcgtTag(tag);
}

std::optional<std::u16string> ReadProfileDescription(const ProfileCalls& profiles,
                                                     std::span<const unsigned char> profileBytes)
{
    const OpenProfile profile(profiles, profiles.OpenColorProfileW(profileBytes));
    std::u16string description;
    if (profile.handle() == nullptr || !profiles.GetColorProfileDescription(profile.handle(), description)) {
        return std::nullopt;
    }
    return description;
}

}  // namespace kelvara
