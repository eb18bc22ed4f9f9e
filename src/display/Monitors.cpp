#include "display/Monitors.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "common/AsciiText.h"
#include "common/ShownText.h"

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

bool ListMonitors(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    if (!display.EnumDisplayDevicesW(monitors)) {
        return false;
    }
    int number = 0;
    for (const MonitorInfo& monitor : OrderMonitors(std::move(monitors))) {
        const std::string gamma = monitor.gammaSize >= 0 ? " gamma " + std::to_string(monitor.gammaSize) : "";
        const NarrowText name = ShownText(monitor.name, kShownNameBytes);
        std::printf("%d: %s %dx%d+%d+%d%s%s%s%s \r\n", ++number, name.c_str(), monitor.width,
                    monitor.height, monitor.x, monitor.y, gamma.c_str(), monitor.primary ? " primary" : "",
                    monitor.advancedColor ? " hdr" : "", monitor.noGammaRamp ? " no-gamma" : "");
    }
    return true;
}

}  // namespace kelvara
