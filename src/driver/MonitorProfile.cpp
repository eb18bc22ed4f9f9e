#include "driver/MonitorProfile.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include "common/Console.h"
#include "common/ShownText.h"
#include "display/Monitors.h"
#include "ramp/DisplayProfile.h"
#include "ramp/Edid.h"
#include "ramp/Mhc2Profile.h"

namespace kelvara {

namespace {

// The colours and the name that a profile gives its monitor.
struct MonitorFacts {
    DisplayColours colours = SrgbColours();
    std::string name;                 // empty: no monitor named
    NarrowText deviceName;            // the monitor's name on the display
    std::vector<unsigned char> edid;  // empty: none
};

// Why the monitor's own colours are not in the profile, on standard error.
void ExplainSrgb(const NarrowText& monitor, const std::string& why)
{
    std::fprintf(stderr, "kelvara: %s: %s; the profile has sRGB's colorants, white point and tone curves\n",
                 ShownText(monitor, kShownNameBytes).c_str(), why.c_str());
}

// The colours of the monitor's EDID, where it gives some that make a gamut.
MonitorFacts FactsOfMonitor(const DisplayCalls& display, const NarrowText& monitor)
{
    MonitorFacts facts;
    facts.name = monitor;
    facts.deviceName = monitor;
    std::vector<unsigned char> bytes;
    if (!display.GetMonitorEdid(monitor, bytes)) {
        ExplainSrgb(monitor, "no EDID");
        return facts;
    }
    facts.edid = bytes;
    const EdidOrRefusal parsed = ParseEdid(bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) {
        ExplainSrgb(monitor, "an EDID that cannot be read: " + refusal->reason);
        return facts;
    }
    const Edid& edid = std::get<Edid>(parsed);
    if (const std::string name = MonitorNameOfEdid(edid); !name.empty()) {
        facts.name = name;
    }
    std::string reason;
    const std::optional<DisplayColours> colours = ColoursOfEdid(edid, reason);
    if (!colours) {
        ExplainSrgb(monitor, "an EDID with " + reason);
        return facts;
    }
    facts.colours = *colours;
    char curves[64];
    std::snprintf(curves, sizeof curves, colours->gamma ? "gamma %.2f" : "sRGB's tone curves, as it gives no gamma",
                  colours->gamma.value_or(0));
    std::fprintf(stderr, "kelvara: %s: the profile has the colorants and white point of its EDID (%s), %s\n",
                 ShownText(monitor, kShownNameBytes).c_str(), ShownText(facts.name, kShownNameBytes).c_str(), curves);
    return facts;
}

// The luminance that the MHC2 tag gives the monitor in the form, with a
// line on standard error that says where it comes from.
DisplayLuminance Mhc2LuminanceOf(const DisplayCalls* display, const MonitorFacts& monitor, ProfileForm form)
{
    std::optional<DisplayLuminance> luminance;
    std::string source;
    if (form == ProfileForm::advancedColorSdr) {
        double white = 0;
        if (display != nullptr && !monitor.deviceName.empty() &&
            display->GetSdrWhiteLevel(monitor.deviceName, white) && white > 0 && white <= kHighestLuminance) {
            luminance = SdrWhiteLuminance(white);
            source = "the display's SDR white level";
        } else {
            source = monitor.deviceName.empty() ? "sRGB's reference display, as no monitor is named"
                                                : "sRGB's reference display, as the display gives no SDR white level";
        }
    } else {
        luminance = LuminanceOfEdid(monitor.edid);
        source = luminance               ? "its EDID's HDR static metadata"
                 : monitor.name.empty()  ? "sRGB's reference display, as no monitor is named"
                 : monitor.edid.empty()  ? "sRGB's reference display, as the monitor gives no EDID"
                                         : "sRGB's reference display, as its EDID gives no luminance";
    }
    if (!luminance) {
        luminance = ReferenceLuminance();
    }
    std::fprintf(stderr,
                 "kelvara: the MHC2 tag has the luminance of %s: peak %s cd/m2, minimum %s cd/m2, full frame %s "
                 "cd/m2\n",
                 source.c_str(), NumberText(luminance->peak).c_str(), NumberText(luminance->minimum).c_str(),
                 NumberText(luminance->fullFrame).c_str());
    return *luminance;
}

// The header keeps the time in UTC; the description the user's own date.
ProfileTime UtcNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(now - day));
    return {static_cast<int>(date.year()),         static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

}  // namespace

std::optional<MonitorInfo> ChosenMonitor(const DisplayCalls& display, const NarrowText& which)
{
    std::vector<MonitorInfo> monitors;
    std::optional<MonitorInfo> monitor;
    if (display.EnumDisplayDevicesW(monitors)) {
        monitor = FindMonitor(OrderMonitors(std::move(monitors)), which);
    }
    if (!monitor) {
        PrintOutcome("Monitor '%s' is not there: see /MONITORS for the monitors that show a picture!\r\n",
                     ShownText(which, kShownNameBytes).c_str());
        return std::nullopt;
    }
    PrintReport("Used monitor: %s \r\n", ShownText(monitor->name, kShownNameBytes).c_str());
    return monitor;
}

ProfileForm ProfileFormFor(AdvancedColor mode)
{
    switch (mode) {
    case AdvancedColor::off:
        return ProfileForm::standard;
    case AdvancedColor::wcg:
        return ProfileForm::advancedColorSdr;
    case AdvancedColor::hdr:
        return ProfileForm::advancedColor;
    }
    return ProfileForm::standard;
}

std::vector<unsigned char> MakeMonitorProfile(const DisplayCalls* display, const std::optional<NarrowText>& monitor,
                                              CurvePlanes curves, const WaitCalls& wait, ProfileForm form)
{
    MonitorFacts facts;
    if (display != nullptr && monitor) {
        facts = FactsOfMonitor(*display, *monitor);
    }
    const LocalTime today = wait.GetLocalTime();
    const std::string description = ProfileDescription(facts.name, {today.year, today.month, today.day, 0, 0, 0});
    if (form != ProfileForm::standard) {
        return MakeMhc2Profile({std::move(curves), facts.colours, description + ", Advanced Color", UtcNow()},
                               Mhc2LuminanceOf(display, facts, form));
    }
    return MakeDisplayProfile({std::move(curves), facts.colours, description, UtcNow()});
}

}  // namespace kelvara
