#pragma once

// Windows' display configuration as the Wine helpers answer it in place of
// Windows (Wine 8 has no Advanced Color): two active paths, each source on a
// target of another adapter, as with a display on a second GPU.
// \\.\DISPLAY1 is source 0 of adapter 0:1111 on target 10 of adapter
// 22:3333, \\.\DISPLAY2 source 1 of 0:1111 on target 11 of adapter 44:5555.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <optional>

namespace fake_display {

inline constexpr LUID kSourceAdapter = {0x1111, 0};
inline constexpr LUID kTargetAdapters[] = {{0x3333, 0x22}, {0x5555, 0x44}};

// What both targets answer of Advanced Color.
struct AdvancedColorAnswers {
    std::optional<UINT32> mode;  // the newer type's activeColorMode; none: refused
    UINT32 oldBits = 0;          // the old type's: 1 supported, 2 enabled, 4 wide colour enforced
};

inline bool SameAdapter(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

inline LONG WINAPI Sizes(UINT32 flags, UINT32* paths, UINT32* modes)
{
    *paths = 2;
    *modes = 0;
    return flags == QDC_ONLY_ACTIVE_PATHS ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

inline LONG WINAPI Query(UINT32, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                         DISPLAYCONFIG_MODE_INFO*, DISPLAYCONFIG_TOPOLOGY_ID*)
{
    for (UINT32 i = 0; i < 2; ++i) {
        paths[i] = DISPLAYCONFIG_PATH_INFO{};
        paths[i].sourceInfo.adapterId = kSourceAdapter;
        paths[i].sourceInfo.id = i;
        paths[i].targetInfo.adapterId = kTargetAdapters[i];
        paths[i].targetInfo.id = 10 + i;
    }
    *pathCount = 2;
    *modeCount = 0;
    return ERROR_SUCCESS;
}

// The target (0 or 1) that `header` asks about by its adapter and id; none
// for any other.
inline std::optional<int> TargetOf(const DISPLAYCONFIG_DEVICE_INFO_HEADER& header)
{
    for (int target = 0; target < 2; ++target) {
        if (header.id == 10u + target && SameAdapter(header.adapterId, kTargetAdapters[target])) {
            return target;
        }
    }
    return std::nullopt;
}

// The sources' names and the two Advanced Color types, each only at its
// own size and only of its own kind of path; anything else is refused.
inline LONG AnswerPathQuestion(DISPLAYCONFIG_DEVICE_INFO_HEADER* header, const AdvancedColorAnswers& answers)
{
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME && header->id < 2 &&
        SameAdapter(header->adapterId, kSourceAdapter) && header->size == sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(header);
        std::swprintf(source->viewGdiDeviceName, CCHDEVICENAME, L"\\\\.\\DISPLAY%u", header->id + 1);
        return ERROR_SUCCESS;
    }
    if (!TargetOf(*header)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (header->type == 15 && header->size == 36 && answers.mode) {
        std::memcpy(reinterpret_cast<char*>(header) + 32, &*answers.mode, sizeof(UINT32));
        return ERROR_SUCCESS;
    }
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO && header->size == 32) {
        std::memcpy(reinterpret_cast<char*>(header) + 20, &answers.oldBits, sizeof(UINT32));
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

}  // namespace fake_display
