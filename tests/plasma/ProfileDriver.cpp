// kelvara-test-plasma-profile: one run's worth of the Plasma backend's
// output profile calls, for the tests to drive against a compositor, as the
// install stage makes them. SIGINT and SIGTERM are held pending, as in a run
// that hears stop requests.
//
//   kelvara-test-plasma-profile takes                  whether KWin takes ICC profiles
//   kelvara-test-plasma-profile get OUTPUT             prints "PATH\nSOURCE\n" (SOURCE: sRGB, ICC, EDID or -)
//   kelvara-test-plasma-profile set OUTPUT PATH [SOURCE]
//   kelvara-test-plasma-profile install OUTPUT PATH
//   kelvara-test-plasma-profile uninstall OUTPUT PATH
//
// Ends with 0 when the call succeeded, 1 when it failed, 3 when a stop
// request cut it short, 2 on a wrong command line.
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "display/plasma/OutputProfilePlasma.h"

namespace {

using kelvara::plasma::ColorProfileSource;

std::optional<ColorProfileSource> SourceNamed(std::string_view name)
{
    if (name == "sRGB") {
        return ColorProfileSource::sRGB;
    }
    if (name == "ICC") {
        return ColorProfileSource::icc;
    }
    if (name == "EDID") {
        return ColorProfileSource::edid;
    }
    return std::nullopt;
}

const char* NameOf(const std::optional<ColorProfileSource>& source)
{
    if (!source) {
        return "-";
    }
    switch (*source) {
    case ColorProfileSource::sRGB:
        return "sRGB";
    case ColorProfileSource::icc:
        return "ICC";
    case ColorProfileSource::edid:
        return "EDID";
    }
    return "?";
}

// The command's status.
int Run(int argc, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (command == "takes" && argc == 2) {
        return kelvara::PlasmaTakesIccProfiles() ? 0 : 1;
    }
    if (command == "get" && argc == 3) {
        kelvara::PlasmaProfileSetting setting;
        if (!kelvara::GetPlasmaOutputProfile(argv[2], setting)) {
            return 1;
        }
        std::printf("%s\n%s\n", setting.profilePath.c_str(), NameOf(setting.source));
        return 0;
    }
    if (command == "set" && (argc == 4 || argc == 5)) {
        const std::optional<ColorProfileSource> source = argc == 5 ? SourceNamed(argv[4]) : std::nullopt;
        if (argc == 5 && !source) {
            std::fprintf(stderr, "kelvara-test-plasma-profile: SOURCE is sRGB, ICC or EDID\n");
            return 2;
        }
        return kelvara::SetPlasmaOutputProfile(argv[2], {argv[3], source}) ? 0 : 1;
    }
    if (command == "install" && argc == 4) {
        return kelvara::InstallPlasmaProfile(argv[2], argv[3]) ? 0 : 1;
    }
    if (command == "uninstall" && argc == 4) {
        return kelvara::UninstallPlasmaProfile(argv[2], argv[3]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: kelvara-test-plasma-profile takes | get OUTPUT | set OUTPUT PATH [SOURCE] | "
                         "install OUTPUT PATH | uninstall OUTPUT PATH\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = Run(argc, argv);
    return status == 1 && kelvara::PlasmaStopRequested() ? 3 : status;
}
