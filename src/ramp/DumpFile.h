#pragma once

#include "common/GammaRamp.h"
#include "common/NarrowText.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

enum class FileOutcome {
    Done,
    Failed,         // reported; what was asked did not happen
    FailedToOpen,   // reported; the file could not be created or opened, nothing was moved
};

// Stores `ramp` in the dump file and prints what came of it.
FileOutcome StoreDumpFile(const FileCalls& files, const GammaRamp& ramp, const NarrowText& dumpFileName);

// Reads the dump file into `ramp`: a dump, or the curves of an ICC profile's
// vcgt tag or of an ArgyllCMS .cal file, each with a line that says what was
// read. On failure prints why, and `ramp` is left as it was.
FileOutcome ReadDumpFile(const FileCalls& files, const ProfileCalls& profiles, const NarrowText& dumpFileName,
                         GammaRamp& ramp);

}  // namespace kelvara
