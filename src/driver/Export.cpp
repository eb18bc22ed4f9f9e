#include "driver/Export.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "common/Console.h"
#include "driver/MonitorProfile.h"
#include "ramp/DumpFile.h"

namespace kelvara {

namespace {

constexpr std::size_t kProfileFileNameLimit = 255;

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
        const DisplayCalls* display = nullptr;
        std::optional<NarrowText> monitor;
        if (commandLine.monitor) {
            display = &StartDisplay(layers.displays);
            const std::optional<MonitorInfo> chosen = ChosenMonitor(*display, *commandLine.monitor);
            if (!chosen) {
                return 1;
            }
            monitor = chosen->name;
        }
        profile = MakeMonitorProfile(display, monitor, std::move(source.curves), layers.wait,
                                     commandLine.mhc2 ? ProfileForm::advancedColor : ProfileForm::standard);
    }
    if (StoreProfileFile(layers.files, profile, *commandLine.to) != FileOutcome::Done) {
        return 1;
    }
    PrintReport(" END \r\n");
    return 0;
}

}  // namespace kelvara
