#pragma once

#include <optional>
#include <span>

#include "common/NarrowText.h"
#include "display/DisplayCalls.h"
#include "driver/WaitCalls.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The platform layers of a build, its display backends in the order in
// which they are tried.
struct PlatformLayers {
    std::span<const DisplayCalls* const> displays;
    const FileCalls& files;
    const WaitCalls& wait;
    const ProfileCalls& profiles;
    const ColorManagementCalls* colorManagement = nullptr;  // none where the platform has no such service
};

// The calls of the platform the run drives, its display backend started.
struct Platform {
    const DisplayCalls& display;
    const FileCalls& files;
    const WaitCalls& wait;
    const ProfileCalls& profiles;
    const ColorManagementCalls* colorManagement;
};

// One run of the tool over its arguments (the program path first), each
// already converted to NarrowText or empty where it could not be. Answers the
// exit status: 1 when the command asked for failed, 2 when /CHECK found the
// screen's ramp differing from the file's, otherwise 0.
int RunKelvara(const PlatformLayers& layers, std::span<const std::optional<NarrowText>> arguments);

}  // namespace kelvara
