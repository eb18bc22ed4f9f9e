#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/Monitor.h"
#include "display/DisplayCalls.h"

namespace kelvara {

// The monitors in the order the tool numbers them from 1: the primary first,
// then left to right, then top to bottom. With no primary the top-left
// monitor comes first.
std::vector<MonitorInfo> OrderMonitors(std::vector<MonitorInfo> monitors);

// The monitor that `which` names in an ordered list: its number, or its name
// without regard to ASCII case (a Windows device name also without its
// leading "\\.\"). No monitor when none matches.
std::optional<MonitorInfo> FindMonitor(const std::vector<MonitorInfo>& ordered, std::string_view which);

// One line per monitor, numbered, ending in " hdr" for a monitor in HDR,
// " acm" for one in SDR with automatic colour management, and " no-gamma"
// for one without a gamma ramp; false when the display could not be asked.
bool ListMonitors(const DisplayCalls& display);

}  // namespace kelvara
