#pragma once

#include <optional>
#include <span>

#include "common/NarrowText.h"
#include "display/DisplayCalls.h"
#include "driver/WaitCalls.h"
#include "ramp/FileCalls.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The calls of the platform the run drives.
struct Platform {
    const DisplayCalls& display;
    const FileCalls& files;
    const WaitCalls& wait;
    const ProfileCalls& profiles;
};

// One run of the tool over its arguments (the program path first), each
// already converted to NarrowText or empty where it could not be. Answers the
// exit status: 1 when the command asked for failed, 2 when /CHECK found the
// screen's ramp differing from the file's, otherwise 0.
int RunKelvara(const Platform& platform, std::span<const std::optional<NarrowText>> arguments);

}  // namespace kelvara
