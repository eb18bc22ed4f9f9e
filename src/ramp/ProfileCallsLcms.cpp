// ICC profile calls on Little CMS 2. The library is loaded when the first
// profile is opened: linked in, it and the libm it brings would be loaded by
// every run, a tenth to a third of a run's time, while only a load of a
// profile needs them.
#include <dlfcn.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ramp/ProfileCalls.h"

namespace kelvara {

namespace {

constexpr const char* kLittleCmsLibrary = "liblcms2.so.2";

class LittleCms {
public:
    LittleCms() : library_(dlopen(kLittleCmsLibrary, RTLD_NOW | RTLD_LOCAL))
    {
        if (library_ == nullptr) {
            std::fprintf(stderr, "kelvara: cannot load Little CMS: %s (Debian and Ubuntu: install liblcms2-2)\n",
                         dlerror());
            return;
        }
        Resolve(openProfileFromMem, "cmsOpenProfileFromMem");
        Resolve(isTag, "cmsIsTag");
        Resolve(readRawTag, "cmsReadRawTag");
        Resolve(closeProfile, "cmsCloseProfile");
        Resolve(profileInfo, "cmsGetProfileInfo");
        if (!usable()) {
            std::fprintf(stderr, "kelvara: %s lacks the calls of Little CMS 2\n", kLittleCmsLibrary);
        }
    }
    ~LittleCms()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    LittleCms(const LittleCms&) = delete;
    LittleCms& operator=(const LittleCms&) = delete;

    bool usable() const { return openProfileFromMem && isTag && readRawTag && closeProfile && profileInfo; }

    decltype(&cmsOpenProfileFromMem) openProfileFromMem = nullptr;
    decltype(&cmsIsTag) isTag = nullptr;
    decltype(&cmsReadRawTag) readRawTag = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsGetProfileInfo) profileInfo = nullptr;

private:
    template <typename Call>
    void Resolve(Call& call, const char* name)
    {
        call = reinterpret_cast<Call>(dlsym(library_, name));
    }

    void* library_;
};

// Loaded at the first call, and kept until the process ends.
const LittleCms& Cms()
{
    static const LittleCms cms;
    return cms;
}

cmsHPROFILE CmsProfileOf(ProfileHandle profile) { return static_cast<cmsHPROFILE>(profile); }

// Little CMS copies the bytes, so they need not outlive the handle. No
// handle is had when the library is not there.
ProfileHandle LcmsOpenColorProfile(std::span<const unsigned char> profileBytes)
{
    if (!Cms().usable() || profileBytes.size() > UINT32_MAX) {
        return nullptr;
    }
    return static_cast<ProfileHandle>(
        Cms().openProfileFromMem(profileBytes.data(), static_cast<cmsUInt32Number>(profileBytes.size())));
}

bool LcmsIsColorProfileTagPresent(ProfileHandle profile, std::uint32_t tag, bool& present)
{
    present = Cms().isTag(CmsProfileOf(profile), static_cast<cmsTagSignature>(tag)) != 0;
    return true;
}

// A first call with no buffer gives the size; 0 also stands for failure.
bool LcmsGetColorProfileElement(ProfileHandle profile, std::uint32_t tag, std::vector<unsigned char>& element)
{
    const cmsTagSignature signature = static_cast<cmsTagSignature>(tag);
    const cmsUInt32Number size = Cms().readRawTag(CmsProfileOf(profile), signature, nullptr, 0);
    if (size == 0) {
        return false;
    }
    element.resize(size);
    return Cms().readRawTag(CmsProfileOf(profile), signature, element.data(), size) == size;
}

void LcmsCloseColorProfile(ProfileHandle profile) { Cms().closeProfile(CmsProfileOf(profile)); }

// Little CMS falls back from English to the tag's first language by itself.
// Its wide characters are UTF-32 on Linux: those beyond the BMP become
// surrogate pairs. A first call with no buffer gives the size in bytes.
bool LcmsGetColorProfileDescription(ProfileHandle profile, std::u16string& description)
{
    const cmsUInt32Number bytes = Cms().profileInfo(CmsProfileOf(profile), cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t)) {
        return false;
    }
    std::wstring wide(bytes / sizeof(wchar_t), L'\0');
    if (Cms().profileInfo(CmsProfileOf(profile), cmsInfoDescription, "en", "US", wide.data(), bytes) == 0) {
        return false;
    }
    description.clear();
    for (const wchar_t c : std::wstring_view(wide.c_str())) {
        const auto point = static_cast<char32_t>(c);
        if (point < 0x10000) {
            description.push_back(static_cast<char16_t>(point));
        } else {
            description.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            description.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    return !description.empty();
}

}  // namespace

const ProfileCalls lcmsProfileCalls = {
    LcmsOpenColorProfile,  LcmsIsColorProfileTagPresent,   LcmsGetColorProfileElement,
    LcmsCloseColorProfile, LcmsGetColorProfileDescription,
};

}  // namespace kelvara
