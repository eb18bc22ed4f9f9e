#include "x11/TwoOutputs.h"

#include "x11/KelvaraRun.h"

namespace kelvara::x11 {

void AddSecondMode() { RunTool({"xrandr", "--addmode", "DUMMY1", "1024x768"}); }

// The current screen resources may still show an output that was just turned
// on as disconnected until a query that probes: the last xrandr.
void LayOutTwoSideBySide()
{
    RunTool({"xrandr", "--fb", "2048x768", "--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary"});
    TurnOnSecond();
    RunTool({"xrandr"});
}

void TurnOnSecond() { RunTool({"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0"}); }

void TurnOffSecond() { RunTool({"xrandr", "--output", "DUMMY1", "--off"}); }

}  // namespace kelvara::x11
