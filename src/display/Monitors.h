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

// Monitor 1 of the tool's numbering; none when there is no monitor.
std::optional<MonitorInfo> MonitorOne(std::vector<MonitorInfo> monitors);

// The monitor that `which` names in an ordered list: its number, or its name
// without regard to ASCII case (a Windows device name also without its
// leading "\\.\"), the first of that name. No monitor when none matches.
std::optional<MonitorInfo> FindMonitor(const std::vector<MonitorInfo>& ordered, std::string_view which);

// The name by which CreateDCW takes the monitor.
const NarrowText& DeviceNameOf(const MonitorInfo& monitor);

// A monitor as /MONITORS shows it: in its place in the order, with the marks
// that end its line (" hdr" for HDR, " acm" for SDR with automatic colour
// management, " no-gamma" for one without a gamma ramp, " repeated-name" for
// one whose name a monitor before it has too: its name chooses that one, its
// number chooses it).
struct ListedMonitor {
    MonitorInfo monitor;
    std::vector<std::string_view> marks;
};

// The monitors, ordered and marked; none when the display could not be asked.
std::optional<std::vector<ListedMonitor>> ListedMonitors(const DisplayCalls& display);

}  // namespace kelvara
