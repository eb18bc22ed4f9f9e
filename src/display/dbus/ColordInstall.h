#pragma once

// An install into colord over sd-bus: the calls of colordColorManagement
// that ask colord (ColordInstallCalls.cpp has the rest). Each answers
// `Stopped` on a stop request, `NoLoader` where colord or its device for the
// output is missing, with the reason.
#include <string>
#include <vector>

#include "common/NarrowText.h"
#include "display/DisplayCalls.h"

namespace kelvara {

// Whether colord has a display device for the output (its XRANDR_name).
ColorOutcome ColordFindDevice(const NarrowText& outputName, std::string& reason);

// The profile file registered with colord; `installedFile` is the file of
// the profile colord has with the same ID where it has one already.
ColorOutcome ColordInstallColorProfileW(const NarrowText& file, NarrowText& installedFile, std::string& reason);

// The profile added to the output's device and made its default.
ColorOutcome ColordAssociate(const NarrowText& outputName, const NarrowText& file, std::string& reason);

// The files of the profiles of the output's device.
ColorOutcome ColordEnumColorProfilesW(const NarrowText& outputName, std::vector<NarrowText>& files,
                                      std::string& reason);

// The profile taken off the output's device.
ColorOutcome ColordDisassociate(const NarrowText& outputName, const NarrowText& file, std::string& reason);

// Whether any device of colord's has the profile; true where colord cannot say.
bool ColordProfileInUse(const NarrowText& file);

// colord's profile of the file forgotten, where it has one.
ColorOutcome ColordUninstallColorProfileW(const NarrowText& file, std::string& reason);

}  // namespace kelvara
