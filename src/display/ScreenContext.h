#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The screen of one run: the platform's default screen, or one monitor by
// name. Acquired on construction and released on every way out of its scope,
// also when it could not be had.
class ScreenContext {
public:
    explicit ScreenContext(const DisplayCalls& display) : display_(display), handle_(display.GetDC()) {}
    ScreenContext(const DisplayCalls& display, const NarrowText& monitorName)
        : display_(display), handle_(display.CreateDCW(monitorName))
    {
    }
    ~ScreenContext() { display_.ReleaseDC(handle_); }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    const DisplayCalls& display() const { return display_; }
    ScreenHandle handle() const { return handle_; }

private:
    const DisplayCalls& display_;
    ScreenHandle handle_;
};

}  // namespace kelvara
