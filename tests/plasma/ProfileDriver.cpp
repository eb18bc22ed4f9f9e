// kelvara-test-plasma-profile: one run's worth of the Plasma backend's
// output profile calls, for the tests to drive against a compositor, as the
// install stage makes them; a call's reason goes to standard error as the
// run's lines do. SIGINT and SIGTERM are held pending, as in a run that
// hears stop requests.
//
//   kelvara-test-plasma-profile takes                  whether KWin takes ICC profiles
//   kelvara-test-plasma-profile get OUTPUT             prints "PATH\nSOURCE\n" (SOURCE: sRGB, ICC, EDID or -)
//   kelvara-test-plasma-profile set OUTPUT PATH [SOURCE]
//   kelvara-test-plasma-profile install OUTPUT PATH
//   kelvara-test-plasma-profile uninstall OUTPUT PATH
//
// Ends with 0 when the call was done, 1 when it was refused, 3 when a stop
// request cut it short, 4 when there is no loader, 2 on a wrong command line.
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "display/plasma/OutputProfilePlasma.h"

namespace {

using kelvara::PlasmaOutcome;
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

constexpr int kWrongCommandLine = 2;

// The reason of an outcome that is not done on standard error, and the status.
int Ended(PlasmaOutcome outcome, const std::string& reason)
{
    if (outcome != PlasmaOutcome::done && !reason.empty()) {
        std::fprintf(stderr, "kelvara: %s\n", reason.c_str());
    }
    switch (outcome) {
    case PlasmaOutcome::done:
        return 0;
    case PlasmaOutcome::refused:
        return 1;
    case PlasmaOutcome::stopped:
        return 3;
    case PlasmaOutcome::noLoader:
        return 4;
    }
    return 1;
}

int Run(int argc, char** argv)
{
    const std::string_view command = argc >= 2 ? argv[1] : "";
    std::string reason;
    if (command == "takes" && argc == 2) {
        return Ended(kelvara::PlasmaTakesIccProfiles(reason), reason);
    }
    if (command == "get" && argc == 3) {
        kelvara::PlasmaProfileSetting setting;
        const PlasmaOutcome outcome = kelvara::GetPlasmaOutputProfile(argv[2], setting, reason);
        if (outcome == PlasmaOutcome::done) {
            std::printf("%s\n%s\n", setting.profilePath.c_str(), NameOf(setting.source));
        }
        return Ended(outcome, reason);
    }
    if (command == "set" && (argc == 4 || argc == 5)) {
        const std::optional<ColorProfileSource> source = argc == 5 ? SourceNamed(argv[4]) : std::nullopt;
        if (argc == 5 && !source) {
            std::fprintf(stderr, "kelvara-test-plasma-profile: SOURCE is sRGB, ICC or EDID\n");
            return kWrongCommandLine;
        }
        return Ended(kelvara::SetPlasmaOutputProfile(argv[2], {argv[3], source}, reason), reason);
    }
    if (command == "install" && argc == 4) {
        return Ended(kelvara::InstallPlasmaProfile(argv[2], argv[3], reason), reason);
    }
    if (command == "uninstall" && argc == 4) {
        return Ended(kelvara::UninstallPlasmaProfile(argv[2], argv[3], reason), reason);
    }
    std::fprintf(stderr, "usage: kelvara-test-plasma-profile takes | get OUTPUT | set OUTPUT PATH [SOURCE] | "
                         "install OUTPUT PATH | uninstall OUTPUT PATH\n");
    return kWrongCommandLine;
}

}  // namespace

int main(int argc, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    return Run(argc, argv);
}
