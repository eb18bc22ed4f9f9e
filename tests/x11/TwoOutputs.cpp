#include "x11/TwoOutputs.h"

#include "support/KelvaraRun.h"

namespace kelvara::x11 {

using namespace support;

void AddSecondMode() { RunTool({"xrandr", "--addmode", "DUMMY1", "1024x768"}); }

// The current screen resources may still show an output that was just turned
// on as disconnected until a query that probes: the last xrandr.
void LayOutTwoSideBySide()
{
    RunTool({"xrandr", "--fb", "2048x768", "--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary"});
    TurnOn("DUMMY1");
    RunTool({"xrandr"});
}

void TurnOn(const std::string& output)
{
    RunTool({"xrandr", "--output", output, "--mode", "1024x768", "--pos", output == "DUMMY0" ? "0x0" : "1024x0"});
}

void TurnOff(const std::string& output) { RunTool({"xrandr", "--output", output, "--off"}); }

}  // namespace kelvara::x11
