#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/Monitor.h"

namespace kelvara {

// The display configuration calls (USER32, Windows 7 on). Wine knows no
// Advanced Color and no display in it, so the Wine tests put answers of
// their own in their place.
struct DisplayConfigCalls {
    decltype(&::GetDisplayConfigBufferSizes) GetDisplayConfigBufferSizes;
    decltype(&::QueryDisplayConfig) QueryDisplayConfig;
    decltype(&::DisplayConfigGetDeviceInfo) DisplayConfigGetDeviceInfo;
};

extern const DisplayConfigCalls user32DisplayConfigCalls;

// DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2 (Windows 11 24H2 on)
// and its answer, as Microsoft's <wingdi.h> declares them; MinGW-w64 10's
// lacks both. The type is the 15th of DISPLAYCONFIG_DEVICE_INFO_TYPE: the
// 16th, DISPLAYCONFIG_DEVICE_INFO_SET_HDR_STATE, would switch HDR.
inline constexpr auto kGetAdvancedColorInfo2 = static_cast<DISPLAYCONFIG_DEVICE_INFO_TYPE>(15);
struct AdvancedColorInfo2 {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    UINT32 value;  // advancedColorSupported, advancedColorActive, ... one bit each
    DISPLAYCONFIG_COLOR_ENCODING colorEncoding;
    UINT32 bitsPerColorChannel;
    UINT32 activeColorMode;  // DISPLAYCONFIG_ADVANCED_COLOR_MODE
};
inline constexpr UINT32 kAdvancedColorModeWcg = 1;  // DISPLAYCONFIG_ADVANCED_COLOR_MODE_WCG
inline constexpr UINT32 kAdvancedColorModeHdr = 2;  // DISPLAYCONFIG_ADVANCED_COLOR_MODE_HDR

// One active path of the display configuration, by the ids that key its
// source (the display device) and its target (the monitor).
struct DisplayPath {
    LUID sourceAdapterId;
    UINT32 sourceId;
    LUID targetAdapterId;
    UINT32 targetId;
};

// The first active path whose source is the display device `deviceName`
// (\\.\DISPLAYn); none when Windows gives no display configuration (before
// Windows 7, or under Wine) or no path of that source.
std::optional<DisplayPath> ActivePathOf(const std::wstring& deviceName,
                                        const DisplayConfigCalls& calls = user32DisplayConfigCalls);

// How Windows composes the pictures of the device's active paths, the
// strongest of them (a source may drive clones): from
// DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2's activeColorMode
// where Windows answers it, else from the older
// DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO (Windows 10 1709 on),
// whose advancedColorEnabled holds for SDR with colour management too,
// told apart there by wideColorEnforced. Off when neither answers.
AdvancedColor AdvancedColorOf(const std::wstring& deviceName,
                              const DisplayConfigCalls& calls = user32DisplayConfigCalls);

// The luminance in cd/m² at which the target of the device's first active
// path shows SDR white: DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL's
// SDRWhiteLevel (Windows 10 1709 on) is in thousandths of 80 cd/m². None
// where Windows does not answer, or answers 0.
std::optional<double> SdrWhiteLevelOf(const std::wstring& deviceName,
                                      const DisplayConfigCalls& calls = user32DisplayConfigCalls);

}  // namespace kelvara
