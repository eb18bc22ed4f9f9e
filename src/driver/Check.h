#pragma once

#include "common/GammaRamp.h"
#include "common/NarrowText.h"
#include "display/ScreenContext.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// What a check found: the run's status, 0 when screen and file agree, 2 when
// they differ, 1 when the file or the screen's ramp could not be read; when
// they were read, both ramps.
struct CheckOutcome {
    int status = 1;
    GammaRamp screenRamp;
    GammaRamp fileRamp;
};

// Compares the screen's ramp with the dump file's and prints what came of it.
// Changes no ramp and no file.
CheckOutcome CheckRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
                       const NarrowText& dumpFileName);

}  // namespace kelvara
