// The display configuration (USER32): the active paths of a display device
// and the Advanced Color state of their monitors.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "display/win32/DisplayPathsWin32.h"

namespace kelvara {

namespace {

std::vector<DisplayPath> PathsOf(const std::wstring& deviceName, const DisplayConfigCalls& calls)
{
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (deviceName.empty() ||
        calls.GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (calls.QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                                 nullptr) != ERROR_SUCCESS) {
        return {};
    }
    paths.resize(std::min<std::size_t>(pathCount, paths.size()));
    std::vector<DisplayPath> found;
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        if (calls.DisplayConfigGetDeviceInfo(&source.header) == ERROR_SUCCESS &&
            deviceName == source.viewGdiDeviceName) {
            found.push_back({path.sourceInfo.adapterId, path.sourceInfo.id, path.targetInfo.adapterId,
                             path.targetInfo.id});
        }
    }
    return found;
}

template <typename Answer>
Answer AskTarget(const DisplayPath& path, DISPLAYCONFIG_DEVICE_INFO_TYPE type, const DisplayConfigCalls& calls,
                 bool& answered)
{
    Answer answer{};
    answer.header.type = type;
    answer.header.size = sizeof answer;
    answer.header.adapterId = path.targetAdapterId;
    answer.header.id = path.targetId;
    answered = calls.DisplayConfigGetDeviceInfo(&answer.header) == ERROR_SUCCESS;
    return answer;
}

AdvancedColor AdvancedColorOfTarget(const DisplayPath& path, const DisplayConfigCalls& calls)
{
    bool answered = false;
    const auto modern = AskTarget<AdvancedColorInfo2>(path, kGetAdvancedColorInfo2, calls, answered);
    if (answered) {
        switch (modern.activeColorMode) {
        case kAdvancedColorModeHdr:
            return AdvancedColor::hdr;
        case kAdvancedColorModeWcg:
            return AdvancedColor::wcg;
        default:
            return AdvancedColor::off;
        }
    }
    const auto old = AskTarget<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO>(
        path, DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO, calls, answered);
    if (!answered || !old.advancedColorEnabled) {
        return AdvancedColor::off;
    }
    return old.wideColorEnforced ? AdvancedColor::wcg : AdvancedColor::hdr;
}

}  // namespace

const DisplayConfigCalls user32DisplayConfigCalls = {::GetDisplayConfigBufferSizes, ::QueryDisplayConfig,
                                                     ::DisplayConfigGetDeviceInfo};

std::optional<DisplayPath> ActivePathOf(const std::wstring& deviceName, const DisplayConfigCalls& calls)
{
    const std::vector<DisplayPath> paths = PathsOf(deviceName, calls);
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths.front();
}

std::optional<double> SdrWhiteLevelOf(const std::wstring& deviceName, const DisplayConfigCalls& calls)
{
    const std::optional<DisplayPath> path = ActivePathOf(deviceName, calls);
    if (!path) {
        return std::nullopt;
    }
    bool answered = false;
    const auto white =
        AskTarget<DISPLAYCONFIG_SDR_WHITE_LEVEL>(*path, DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL, calls, answered);
    if (!answered || white.SDRWhiteLevel == 0) {
        return std::nullopt;
    }
    return white.SDRWhiteLevel * 80.0 / 1000.0;
}

AdvancedColor AdvancedColorOf(const std::wstring& deviceName, const DisplayConfigCalls& calls)
{
    AdvancedColor strongest = AdvancedColor::off;
    for (const DisplayPath& path : PathsOf(deviceName, calls)) {
        strongest = std::max(strongest, AdvancedColorOfTarget(path, calls));
    }
    return strongest;
}

}  // namespace kelvara
