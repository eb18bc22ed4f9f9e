// Whether the Win32 layer finds Windows' calibration management on, through
// calls of its own in place of mscms' (Wine's WcsGetCalibrationManagementState
// is a stub that ends the process): one line per case, "NAME: on O". Last,
// the same of what the layer finds under Wine itself.
#include <windows.h>

#include <cstdio>

#include "display/win32/CalibrationManagementWin32.h"

namespace {

// What the call below answers, and what it gives as the state.
BOOL answer;
BOOL enabled;

BOOL WINAPI GiveState(BOOL* isEnabled)
{
    *isEnabled = enabled;
    return answer;
}

kelvara::WcsGetCalibrationManagementStateCall NoCall() { return nullptr; }
kelvara::WcsGetCalibrationManagementStateCall TheCall() { return GiveState; }

struct Case {
    const char* name;
    kelvara::WcsGetCalibrationManagementStateCall (*find)();
    BOOL answer;
    BOOL enabled;
};

const Case kCases[] = {
    {"no call", NoCall, TRUE, TRUE},
    {"call fails", TheCall, FALSE, TRUE},
    {"off", TheCall, TRUE, FALSE},
    {"on", TheCall, TRUE, TRUE},
};

}  // namespace

int wmain()
{
    for (const Case& c : kCases) {
        answer = c.answer;
        enabled = c.enabled;
        std::printf("%s: on %d\n", c.name, kelvara::CalibrationManagementOn({c.find}));
    }
    std::printf("wine: on %d\n", kelvara::CalibrationManagementOn());
    return 0;
}
