#pragma once

#include "common/NarrowText.h"
#include "display/ScreenContext.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// Compares the screen's ramp with the dump file's and prints what came of it.
// Answers the run's status: 0 when they agree, 2 when they differ, 1 when the
// file or the screen's ramp could not be read. Changes no ramp and no file.
int CheckRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
              const NarrowText& dumpFileName);

}  // namespace kelvara
