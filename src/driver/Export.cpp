#include "driver/Export.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/Console.h"
#include "common/ShownText.h"
#include "display/Monitors.h"
#include "ramp/DisplayProfile.h"
#include "ramp/DumpFile.h"
#include "ramp/Edid.h"
#include "ramp/Mhc2Profile.h"

namespace kelvara {

namespace {

constexpr std::size_t kProfileFileNameLimit = 255;

// The colours and the name that a profile gives its monitor.
struct MonitorFacts {
    DisplayColours colours = SrgbColours();
    std::string name;  // empty: no monitor named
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

// The luminance that the MHC2 tag gives the monitor, with a line on standard
// error that says where it comes from.
DisplayLuminance Mhc2LuminanceOf(const MonitorFacts& monitor)
{
    std::optional<DisplayLuminance> luminance = LuminanceOfEdid(monitor.edid);
    std::string source = "its EDID's HDR static metadata";
    if (!luminance) {
        luminance = ReferenceLuminance();
        source = monitor.name.empty()         ? "sRGB's reference display, as no monitor is named"
                 : monitor.edid.empty()       ? "sRGB's reference display, as the monitor gives no EDID"
                                              : "sRGB's reference display, as its EDID gives no luminance";
    }
    std::fprintf(stderr,
                 "kelvara: the MHC2 tag has the luminance of %s: peak %s cd/m2, minimum %s cd/m2, full frame %s "
                 "cd/m2\n",
                 source.c_str(), NumberText(luminance->peak).c_str(), NumberText(luminance->minimum).c_str(),
                 NumberText(luminance->fullFrame).c_str());
    return *luminance;
}

// The monitor that /MONITOR: names, with its line; none, reported, when it is not there.
std::optional<NarrowText> ChosenMonitor(const DisplayCalls& display, const NarrowText& which)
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
    return monitor->name;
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

bool NamesNoRegularFile(std::uint32_t attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The profile file's line; false, reported, when /TO: names none that can be written.
bool TakeProfileFileName(const FileCalls& files, const std::optional<NarrowText>& to)
{
    if (!to) {
        PrintOutcome("Option /TO: is missing: /EXPORT writes the profile to the file it names!\r\n");
        return false;
    }
    if (to->size() > kProfileFileNameLimit) {
        PrintOutcome("Profile file name is longer than %d bytes!\r\n", static_cast<int>(kProfileFileNameLimit));
        return false;
    }
    PrintReport("Profile file: %s \r\n", to->c_str());
    if (NamesNoRegularFile(files.GetFileAttributesW(*to))) {
        PrintOutcome("Not a regular file: a profile file cannot be a folder, a device, a pipe or a socket!\r\n");
        return false;
    }
    return true;
}

}  // namespace

int ExportProfile(const PlatformLayers& layers, const CommandLine& commandLine)
{
    if (!TakeProfileFileName(layers.files, commandLine.to)) {
        return 1;
    }
    GammaRamp ramp;
    SourceFile source;
    if (ReadDumpFile(layers.files, layers.profiles, commandLine.dumpFileName, ramp, &source) != FileOutcome::Done) {
        return 1;
    }
    std::vector<unsigned char> profile;
    if (source.kind == CalibrationKind::Profile && !commandLine.mhc2) {
        if (commandLine.monitor) {
            std::fprintf(stderr, "kelvara: an ICC profile is exported as it is: /MONITOR: changes nothing in it\n");
        }
        profile = std::move(source.bytes);
    } else {
        MonitorFacts monitor;
        if (commandLine.monitor) {
            const DisplayCalls& display = StartDisplay(layers.displays);
            const std::optional<NarrowText> chosen = ChosenMonitor(display, *commandLine.monitor);
            if (!chosen) {
                return 1;
            }
            monitor = FactsOfMonitor(display, *chosen);
        }
        const LocalTime today = layers.wait.GetLocalTime();
        const std::string description =
            ProfileDescription(monitor.name, {today.year, today.month, today.day, 0, 0, 0});
        if (commandLine.mhc2) {
            profile = MakeMhc2Profile({std::move(source.curves), monitor.colours, description + ", Advanced Color",
                                       UtcNow()},
                                      Mhc2LuminanceOf(monitor));
        } else {
            profile = MakeDisplayProfile({std::move(source.curves), monitor.colours, description, UtcNow()});
        }
    }
    if (StoreProfileFile(layers.files, profile, *commandLine.to) != FileOutcome::Done) {
        return 1;
    }
    PrintReport(" END \r\n");
    return 0;
}

}  // namespace kelvara
