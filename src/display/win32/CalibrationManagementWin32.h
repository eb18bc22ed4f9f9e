#pragma once

#include <windows.h>

namespace kelvara {

// mscms's WcsGetCalibrationManagementState (Windows 7 on), which MinGW-w64's
// <icm.h> does not declare.
using WcsGetCalibrationManagementStateCall = BOOL(WINAPI*)(BOOL* isEnabled);

// Where the call is found; the Wine tests put calls of their own in its place.
struct CalibrationManagementCalls {
    // Null where the system has no such call that may be made.
    WcsGetCalibrationManagementStateCall (*FindWcsGetCalibrationManagementState)();
};

extern const CalibrationManagementCalls mscmsCalibrationManagementCalls;

// Whether Windows' calibration management is on: Windows then loads the
// calibration of each display's profile at sign-in and unlock, over any
// ramp that was set. False when the system cannot tell.
bool CalibrationManagementOn(const CalibrationManagementCalls& calls = mscmsCalibrationManagementCalls);

}  // namespace kelvara
