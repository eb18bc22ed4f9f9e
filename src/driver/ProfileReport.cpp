#include "driver/ProfileReport.h"

#include <optional>
#include <string>
#include <vector>

#include "common/Console.h"
#include "common/NarrowText.h"
#include "common/ShownText.h"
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

std::optional<NarrowText> ShownFileName(const std::optional<NarrowText>& fileName)
{
    return fileName ? std::optional(ShownText(*fileName, kShownFileNameBytes)) : std::nullopt;
}

// As the line shows it, escaped and bounded: a file name or a description
// comes from others (a colour daemon, any client of the X server). Where the
// system keeps a profile per colour mode, its answer is final: in Advanced
// Color the older answers name no profile whatever is in use.
std::optional<NarrowText> ShownScreenProfile(const ProfileCalls& profiles,
                                             const ColorManagementCalls* colorManagement, const ScreenContext& screen)
{
    std::u16string modeProfile;
    switch (screen.display().ColorProfileGetDisplayDefault(screen.handle(), modeProfile)) {
    case ModeProfile::named:
        return ShownFileName(ToNarrowText(modeProfile));
    case ModeProfile::none:
        return std::nullopt;
    case ModeProfile::notAsked:
        break;
    }
    if (const std::optional<NarrowText> fileName = ProfileFileName(screen, colorManagement)) {
        return ShownFileName(fileName);
    }
    const std::optional<NarrowText> description = StoredProfileDescription(profiles, screen);
    return description ? std::optional(ShownText(*description, kShownNameBytes)) : std::nullopt;
}

}  // namespace

void ReportIcmAndProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                         const ScreenContext& screen)
{
    ReportIcmMode(screen);
    const std::optional<NarrowText> profile = ShownScreenProfile(profiles, colorManagement, screen);
    PrintReport("Current profile: %s \r\n", profile ? profile->c_str() : "(null)");
}

}  // namespace kelvara
