#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The gamma tables of a wlroots compositor's outputs, held while the process runs.
extern const DisplayCalls waylandDisplayCalls;

}  // namespace kelvara
