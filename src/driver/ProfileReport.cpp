#include "driver/ProfileReport.h"

#include <optional>
#include <string>
#include <vector>

#include "common/Console.h"
#include "common/NarrowText.h"
#include "display/ColourReport.h"
#include "ramp/ProfileCurves.h"

namespace kelvara {

namespace {

// Asked only when the colour space names no file: reading the display's
// property and loading the profile library cost a run time.
std::optional<NarrowText> StoredProfileDescription(const ProfileCalls& profiles, const ScreenContext& screen)
{
    std::vector<unsigned char> bytes;
    if (!screen.display().GetStoredProfile(screen.handle(), bytes)) {
        return std::nullopt;
    }
    const std::optional<std::u16string> description = ReadProfileDescription(profiles, bytes);
    return description ? ToNarrowText(*description) : std::nullopt;
}

// Where the system keeps a profile per colour mode, its answer is final:
// in Advanced Color the older answers name no profile whatever is in use.
std::optional<NarrowText> ScreenProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                                        const ScreenContext& screen)
{
    std::u16string modeProfile;
    switch (screen.display().ColorProfileGetDisplayDefault(screen.handle(), modeProfile)) {
    case ModeProfile::named:
        return ToNarrowText(modeProfile);
    case ModeProfile::none:
        return std::nullopt;
    case ModeProfile::notAsked:
        break;
    }
    std::optional<NarrowText> profile = ProfileFileName(screen, colorManagement);
    return profile ? profile : StoredProfileDescription(profiles, screen);
}

}  // namespace

void ReportIcmAndProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                         const ScreenContext& screen)
{
    ReportIcmMode(screen);
    const std::optional<NarrowText> profile = ScreenProfile(profiles, colorManagement, screen);
    PrintReport("Current profile: %s \r\n", profile ? profile->c_str() : "(null)");
}

}  // namespace kelvara
