#pragma once

// The layout of the tests that change it under a run: DUMMY0 (primary) and
// DUMMY1 side by side, 1024x768 each, laid out with xrandr on this process's
// display.
namespace kelvara::x11 {

// Once a server: gives DUMMY1 the mode.
void AddSecondMode();

void LayOutTwoSideBySide();

// DUMMY1 on again, right of DUMMY0.
void TurnOnSecond();
void TurnOffSecond();

}  // namespace kelvara::x11
