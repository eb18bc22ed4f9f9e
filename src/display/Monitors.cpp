#include "display/Monitors.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "common/AsciiText.h"

namespace kelvara {

namespace {

bool NamesMonitor(std::string_view which, const NarrowText& name)
{
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    std::string_view shortName = name;
    if (shortName.starts_with(kDevicePrefix)) {
        shortName.remove_prefix(kDevicePrefix.size());
    }
    return EqualIgnoringAsciiCase(which, name) || EqualIgnoringAsciiCase(which, shortName);
}

// Digits only; a number too long to be a monitor's gives none.
std::optional<std::size_t> NumberOf(std::string_view which)
{
    if (which.empty() || which.size() > 9 || !std::ranges::all_of(which, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t number = 0;
    for (const char c : which) {
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number;
}

}  // namespace

std::vector<MonitorInfo> OrderMonitors(std::vector<MonitorInfo> monitors)
{
    std::ranges::stable_sort(monitors, [](const MonitorInfo& a, const MonitorInfo& b) {
        return std::tuple(!a.primary, a.x, a.y) < std::tuple(!b.primary, b.x, b.y);
    });
    return monitors;
}

std::optional<MonitorInfo> FindMonitor(const std::vector<MonitorInfo>& ordered, std::string_view which)
{
    if (const std::optional<std::size_t> number = NumberOf(which)) {
        if (*number >= 1 && *number <= ordered.size()) {
            return ordered[*number - 1];
        }
        return std::nullopt;
    }
    for (const MonitorInfo& monitor : ordered) {
        if (NamesMonitor(which, monitor.name)) {
            return monitor;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ListedMonitor>> ListedMonitors(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    if (!display.EnumDisplayDevicesW(monitors)) {
        return std::nullopt;
    }
    std::vector<ListedMonitor> listed;
    for (MonitorInfo& monitor : OrderMonitors(std::move(monitors))) {
        std::vector<std::string_view> marks;
        if (monitor.advancedColor) {
            marks.push_back("hdr");
        }
        if (monitor.noGammaRamp) {
            marks.push_back("no-gamma");
        }
        listed.push_back({std::move(monitor), std::move(marks)});
    }
    return listed;
}

}  // namespace kelvara
