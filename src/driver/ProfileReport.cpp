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

}  // namespace

void ReportIcmAndProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                         const ScreenContext& screen)
{
    ReportIcmMode(screen);
    std::optional<NarrowText> profile = ProfileFileName(screen, colorManagement);
    if (!profile) {
        profile = StoredProfileDescription(profiles, screen);
    }
    PrintReport("Current profile: %s \r\n", profile ? profile->c_str() : "(null)");
}

}  // namespace kelvara
