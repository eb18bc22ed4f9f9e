#pragma once

#include "common/GammaRamp.h"
#include "common/NarrowText.h"
#include "display/ScreenContext.h"
#include "driver/WaitCalls.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

enum class TransferOutcome {
    Continue,             // done; the run goes on to the listing
    ContinueAfterFailure, // the run goes on to the listing, but the transfer failed
    Stop,                 // the transfer failed before anything was moved; the run ends
    Stopped,              // a stop request cut it short: nothing is said of the screen, the run ends as stopped
};

// Reads the screen's ramp into `ramp` and stores it in the dump file.
TransferOutcome SaveRamp(const FileCalls& files, const ScreenContext& screen, GammaRamp& ramp,
                         const NarrowText& dumpFileName);

// Reads the dump file into `ramp` and applies it to the screen. Given the
// waits of a run that has taken the stop requests, a set that fails while a
// stop is pending answers Stopped, and nothing more is printed.
TransferOutcome LoadRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
                         GammaRamp& ramp, const NarrowText& dumpFileName, const WaitCalls* stops = nullptr);

// Puts the linear ramp into `ramp` and applies it to the screen, with the lines of a load.
TransferOutcome ResetRamp(const ScreenContext& screen, GammaRamp& ramp);

}  // namespace kelvara
