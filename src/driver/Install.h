#pragma once

#include <string_view>

#include "driver/CommandLine.h"
#include "driver/Run.h"

namespace kelvara {

// /INSTALL: hands the dump file's calibration to the system's own loader, so
// that it holds at every sign-in without Kelvara running. The profile of the
// file (made as /EXPORT makes it, an ICC profile as it is) is written under a
// new name of Kelvara's where the loader takes the user's profiles from, made
// the monitor's default profile, its earlier ones kept behind it, and its
// curves are loaded now where Kelvara loads curves itself. On a display in
// Advanced Color the profile is its MHC2 form (an ICC profile given too),
// made the default of the association list of the display's mode, and no
// ramp is set. Where no loader is there, or anything fails, nothing is left
// installed. Answers the exit status: 0 when the association holds.
int InstallProfile(const PlatformLayers& layers, const CommandLine& commandLine);

// /UNINSTALL: ends the associations that /INSTALL made for the monitor, so
// that its earlier default is its default again, loads that profile's curves
// (the linear ramp without any) where Kelvara loads curves itself, and
// removes each profile of Kelvara's that no monitor uses any more. In
// Advanced Color the associations of the mode's list are ended, and no ramp
// is set. Answers the exit status: 1 when there was nothing of Kelvara's to
// end, or it failed.
int UninstallProfile(const PlatformLayers& layers, const CommandLine& commandLine);

// Whether a profile's file is one that /INSTALL wrote: its name begins with
// "Kelvara-" and ends in ".icc", in any case.
bool IsKelvaraProfile(std::string_view profileFile);

}  // namespace kelvara
