#include "driver/Help.h"

#include <cstdio>

#include "common/Console.h"
#include "driver/Version.h"

namespace kelvara {

void PrintUsage()
{
    std::printf(" >Kelvara.exe command [Dumpfilename.ext] \r\n");
    std::printf("command - For saving GammaRamp DAC table: type /WRITE in commnad string \r\n"
                " for load GammaRamp table: type /SET \r\n");
}

void PrintHelp()
{
    PrintUsage();
    std::printf(" /WRITE [dumpfile]   save the screen's Gamma Ramp (default file: ClorsRamp.dat)\r\n"
                " /SET [dumpfile]     load a dump, or an ICC profile's or .cal file's curves\r\n"
                " /MONITORS           list the monitors that show a picture, numbered\r\n"
                " /CHECK [dumpfile]   compare the screen's ramp with the file; status 2: differs\r\n"
                " /RESET              load the linear Gamma Ramp\r\n"
                " /KEEP [dumpfile]    load the file and load it again whenever the ramp changes\r\n"
                " /EXPORT [dumpfile]  write the file's curves as an ICC display profile to /TO:\r\n"
                " /INSTALL [dumpfile] make its profile the monitor's default, loaded at every sign-in\r\n"
                " /UNINSTALL          end /INSTALL's profile: the earlier default is back\r\n"
                " /MONITOR:which      use that monitor: its number or name in the /MONITORS list\r\n"
                " /EVERY:seconds      how often /KEEP looks: 0.1 to 3600 seconds (2 without it)\r\n"
                " /TO:name.icc        the profile file that /EXPORT writes\r\n"
                " /MHC2               /EXPORT: the Advanced Color form, with Windows' MHC2 tag\r\n"
                " /QUIET              print only the lines that say what was done\r\n"
                " /JSON               /MONITORS and /CHECK: print one JSON document\r\n"
                " /? /HELP -h --help  print this help\r\n"
                " /VERSION --version  print the version\r\n");
}

void PrintVersion()
{
    if (*kRevision == '\0') {
        std::printf("Kelvara %s\r\n", kVersion);
    } else {
        std::printf("Kelvara %s (git %s)\r\n", kVersion, kRevision);
    }
}

void ReportUnknownWord(const char* shownWord)
{
    std::fprintf(stderr, "kelvara: unknown command word '%s': nothing saved or loaded; /? lists the commands\n",
                 shownWord);
}

void ReportMistypedOption(const char* argument, std::optional<std::string_view> nearest)
{
    PrintOutcome("Unknown option %s!\r\n", argument);
    if (nearest) {
        std::fprintf(stderr, "kelvara: did you mean %.*s? ", static_cast<int>(nearest->size()), nearest->data());
    } else {
        std::fprintf(stderr, "kelvara: /? lists the options. ");
    }
    std::fprintf(stderr, "Nothing was touched; a file of that name in the top folder is given as /.%s\n", argument);
}

}  // namespace kelvara
