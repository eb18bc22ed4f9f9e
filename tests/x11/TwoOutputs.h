#pragma once

// The layout of the tests that change it under a run: DUMMY0 (primary) and
// DUMMY1 side by side, 1024x768 each, laid out with xrandr on this process's
// display.
#include <string>

namespace kelvara::x11 {

// Once a server: gives DUMMY1 the mode.
void AddSecondMode();

void LayOutTwoSideBySide();

// DUMMY0 or DUMMY1 on again at its place, or off.
void TurnOn(const std::string& output);
void TurnOff(const std::string& output);

}  // namespace kelvara::x11
