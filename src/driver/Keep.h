#pragma once

#include <cstdint>
#include <optional>

#include "common/GammaRamp.h"
#include "common/NarrowText.h"
#include "display/ScreenContext.h"
#include "driver/Run.h"

namespace kelvara {

// The monitor that /KEEP watches when none is chosen: monitor 1 when the run
// starts, by name, so that the watch stays on it when the layout changes.
// None when the platform lists no monitors; the default screen is then used.
std::optional<NarrowText> DefaultKeepMonitor(const DisplayCalls& display);

// Keeps `ramp` on the screen until a stop is requested: each interval, and
// each time the display has events and once more a settling time after, it
// reads the screen's ramp and loads `ramp` again when the two no longer
// agree; on a display that cannot read back, whenever the display no longer
// holds it. After a session or power event it loads `ramp` anew at both
// checks, whatever the screen reads back. When the system loads a
// calibration of its own at sign-in and unlock, it says so on standard error
// first. A screen whose gamma calls fail is released and acquired again at
// the next interval. Answers the run's status: 0 on a stop, 1 when the
// display server is gone.
int KeepRamp(const Platform& platform, std::optional<ScreenContext>& screen,
             const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, std::uint32_t intervalMilliseconds);

// Turns the stop requests into answers of the waits; says so and answers
// false when that cannot be done.
bool TakeStopRequests(const WaitCalls& wait);

// Stays until a stop is requested, on a display that holds a ramp only while
// the process that set it runs. Answers the run's status: 0 on a stop, 1 when
// the display server is gone or took the ramp away.
int HoldRamp(const Platform& platform, const ScreenContext& screen);

}  // namespace kelvara
