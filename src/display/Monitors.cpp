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

// HDR, where a ramp is undefined, and SDR with automatic colour management,
// where Windows merges it with the profile's calibration, are marked apart.
std::string_view AdvancedColorMark(AdvancedColor advancedColor)
{
    switch (advancedColor) {
    case AdvancedColor::hdr:
        return "hdr";
    case AdvancedColor::wcg:
        return "acm";
    case AdvancedColor::off:
        break;
    }
    return "";
}

}  // namespace

std::vector<MonitorInfo> OrderMonitors(std::vector<MonitorInfo> monitors)
{
    std::ranges::stable_sort(monitors, [](const MonitorInfo& a, const MonitorInfo& b) {
        return std::tuple(!a.primary, a.x, a.y) < std::tuple(!b.primary, b.x, b.y);
    });
    return monitors;
}

std::optional<MonitorInfo> MonitorOne(std::vector<MonitorInfo> monitors)
{
    if (monitors.empty()) {
        return std::nullopt;
    }
    return OrderMonitors(std::move(monitors)).front();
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

const NarrowText& DeviceNameOf(const MonitorInfo& monitor)
{
    return monitor.deviceName.empty() ? monitor.name : monitor.deviceName;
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
        if (const std::string_view mark = AdvancedColorMark(monitor.advancedColor); !mark.empty()) {
            marks.push_back(mark);
        }
        if (monitor.noGammaRamp) {
            marks.push_back("no-gamma");
        }
        if (std::ranges::any_of(listed, [&](const ListedMonitor& before) {
                return EqualIgnoringAsciiCase(before.monitor.name, monitor.name);
            })) {
            marks.push_back("repeated-name");
        }
        listed.push_back({std::move(monitor), std::move(marks)});
    }
    return listed;
}

}  // namespace kelvara
