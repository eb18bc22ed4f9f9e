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

// Keeps `ramp` on the screen until a stop is requested: each interval reads the
// screen's ramp and loads `ramp` again when the two no longer agree. A screen
// whose gamma calls fail is released and acquired again at the next interval.
// Answers the run's status: 0 on a stop, 1 when the display server is gone.
int KeepRamp(const Platform& platform, std::optional<ScreenContext>& screen,
             const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, std::uint32_t intervalMilliseconds);

}  // namespace kelvara
