#include "support/ExpectedLines.h"

namespace kelvara::support {

std::string WordLine(const std::string& shownWord) { return " new used: '" + shownWord + "' argument \r\n"; }

std::string FileLine(const std::string& fileName) { return "Used file: " + fileName + " \r\n"; }

std::string MonitorLine(const std::string& name) { return "Used monitor: " + name + " \r\n"; }

std::string Opening(const std::string& shownWord, const std::string& fileName)
{
    return kBanner + WordLine(shownWord) + FileLine(fileName);
}

std::string ProfileFileLine(const std::string& fileName) { return "Profile file: " + fileName + " \r\n"; }

std::string InstalledLine(const std::string& profileFile) { return "Installed profile: " + profileFile + " \r\n"; }

std::string UninstalledLine(const std::string& profileFile)
{
    return "Uninstalled profile: " + profileFile + " \r\n";
}

std::string DefaultProfileLine(const std::string& profileFile) { return "Default profile: " + profileFile + " \r\n"; }

std::string NoLoaderKeep(const std::string& reason)
{
    return "kelvara: " + reason +
           ". /KEEP keeps the calibration instead, started at every sign-in by the user unit: systemctl --user "
           "enable --now kelvara-keep.service\n";
}

std::string GivenTwice(const std::string& option) { return "Option " + option + " is given twice!\r\n"; }

std::string NeedsAValue(const std::string& option)
{
    return "Option " + option + " needs a value after the colon!\r\n";
}

std::string NotThere(const std::string& which)
{
    return "Monitor '" + which + "' is not there: see /MONITORS for the monitors that show a picture!\r\n";
}

std::string ProfileLine(const std::string& profile) { return "Current profile: " + profile + " \r\n"; }

std::string Head(const std::string& shownWord, const std::string& fileName, const std::string& usedMonitor)
{
    return Opening(shownWord, fileName) + (usedMonitor.empty() ? "" : MonitorLine(usedMonitor)) + kFakeReport;
}

std::string NotCreated(int error) { return "Could not create file (error " + std::to_string(error) + ")\n"; }

std::string NotOpened(int error) { return "Could open read file (error " + std::to_string(error) + ")\n"; }

std::string VersionLinePattern(const std::string& version, bool fromACheckout)
{
    return "Kelvara " + version + (fromACheckout ? R"( \(git [0-9a-f]{7,}(-dirty)?\))" : "") + "\r\n";
}

std::string ErrorLine(const std::string& text) { return "kelvara: " + text + "\n"; }

std::string UnknownWord(const std::string& shownWord)
{
    return ErrorLine("unknown command word '" + shownWord + "': nothing saved or loaded; /? lists the commands");
}

std::string FileCause(const std::string& fileName, const std::string& cause)
{
    return ErrorLine(fileName + ": " + cause);
}

std::string NoNewFileIn(const std::string& shownFolder, const std::string& kind)
{
    return "no permission to create a file in " + shownFolder + ", where a save writes the new " + kind +
           " before it replaces the old one";
}

std::string NoWayThrough(const std::string& shownFolder)
{
    return "no permission to reach this file through " + shownFolder;
}

std::string NoSuchFolder(const std::string& shownFolder) { return shownFolder + " does not exist"; }

std::string NotADumpCause(const std::string& fileName, const std::string& size)
{
    return FileCause(fileName, size + " bytes, not a dump's 1536; ICC profiles with a vcgt tag and ArgyllCMS .cal "
                                      "files are taken as well");
}

std::string ZeroPlane(const std::string& plane)
{
    return "The ramp's " + plane + " plane is zero from end to end: refused, that colour would go black!\r\n";
}

std::string VcgtTableLine(int entries)
{
    return "Read vcgt table: 3 channels, " + std::to_string(entries) + " entries of 16 bits \r\n";
}

std::string CalFileLine(int rows) { return "Read calibration file: " + std::to_string(rows) + " rows \r\n"; }

std::string CalibrationRefused(const std::string& reason) { return "Calibration refused: " + reason + "!\r\n"; }

std::string ListingOf(const std::function<ListingRow(int)>& row)
{
    std::string listing = kListingHeading + kListingColumns;
    for (int i = 0; i < 256; ++i) {
        const ListingRow levels = row(i);
        listing += std::to_string(i) + ": " + std::to_string(levels[0]) + " - " + std::to_string(levels[1]) + " - " +
                   std::to_string(levels[2]) + " \r\n";
    }
    return listing;
}

std::string ExpectedListing(const GammaRamp& ramp)
{
    return ListingOf([&](int i) { return ListingRow{ramp.red[i], ramp.green[i], ramp.blue[i]}; });
}

}  // namespace kelvara::support
