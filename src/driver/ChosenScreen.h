#pragma once

#include <optional>

#include "common/NarrowText.h"
#include "display/ScreenContext.h"

namespace kelvara {

// The screen of the chosen monitor, or the platform's default screen when none is chosen.
inline void AcquireScreen(const DisplayCalls& display, const std::optional<NarrowText>& monitorName,
                          std::optional<ScreenContext>& screen)
{
    if (monitorName) {
        screen.emplace(display, *monitorName);
    } else {
        screen.emplace(display);
    }
}

}  // namespace kelvara
