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

}  // namespace

void ReportIcmAndProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                         const ScreenContext& screen)
{
    ReportIcmMode(screen);
    // Both come from others: a colour daemon's file name, a profile's description.
    std::optional<NarrowText> shown;
    if (const std::optional<NarrowText> fileName = ProfileFileName(screen, colorManagement)) {
        shown = ShownText(*fileName, kShownFileNameBytes);
    } else if (const std::optional<NarrowText> description = StoredProfileDescription(profiles, screen)) {
        shown = ShownText(*description, kShownNameBytes);
    }
    PrintReport("Current profile: %s \r\n", shown ? shown->c_str() : "(null)");
}

}  // namespace kelvara
