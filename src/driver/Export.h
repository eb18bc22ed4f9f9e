#pragma once

#include "driver/CommandLine.h"
#include "driver/Run.h"

namespace kelvara {

// /EXPORT: the display profile made of the dump file's curves (a dump, a
// .cal file), or an ICC profile as it is, written to /TO:'s file as safely as
// a dump; with /MHC2 its Advanced Color form, made of an ICC profile's vcgt
// too. It touches no screen; the display is asked only for the EDID of the
// monitor that /MONITOR: names. Answers the exit status: 0 when written.
int ExportProfile(const PlatformLayers& layers, const CommandLine& commandLine);

}  // namespace kelvara
