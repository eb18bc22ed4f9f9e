#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/DisplayCalls.h"

namespace kelvara::fake {

// The system's colour management, keeping its associations in memory and
// its profiles as real files, with answers to order. A monitor's list has
// its default first, as colord's has.
struct FakeColorManagement {
    NarrowText profiles;                      // the profiles' folder: a real one
    NarrowText staging;                       // empty: profiles are written into `profiles`
    ColorOutcome foldersAnswer = ColorOutcome::Done;
    ColorOutcome installAnswer = ColorOutcome::Done;
    std::optional<NarrowText> knownAs;        // InstallColorProfileW finds the bytes already kept as this file
    ColorOutcome associateAnswer = ColorOutcome::Done;
    ColorOutcome enumAnswer = ColorOutcome::Done;
    ColorOutcome disassociateAnswer = ColorOutcome::Done;
    ColorOutcome uninstallAnswer = ColorOutcome::Done;
    ColorOutcome modeAssociateAnswer = ColorOutcome::Done;  // of ColorProfileAddDisplayAssociation
    ColorOutcome modeRemoveAnswer = ColorOutcome::Done;     // and ColorProfileRemoveDisplayAssociation
    std::string reason = "the service said no";  // of every answer but Done
    std::map<NarrowText, std::vector<NarrowText>> associations;  // by monitor, the default first
    // The Advanced Color modes' lists, by monitor and mode, the default first;
    // EnumColorProfilesW gives them after the older list, as Windows gives
    // the mode's default beside it.
    std::map<std::pair<NarrowText, AdvancedColor>, std::vector<NarrowText>> modeAssociations;

    std::vector<NarrowText> installed;    // every file InstallColorProfileW was given
    std::vector<NarrowText> uninstalled;  // and UninstallColorProfileW
    std::vector<NarrowText> askedMonitors;  // the monitor of each call that takes one
    // Each call of the two Advanced Color calls: "add MONITOR FILE MODE" or "remove ...".
    std::vector<std::string> modeCalls;
};

// Reset to its defaults before each test.
FakeColorManagement& ColorManagement();

extern const ColorManagementCalls fakeColorManagementCalls;

}  // namespace kelvara::fake
