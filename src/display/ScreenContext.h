#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The screen's device context for one run: acquired on construction and
// released on every way out of its scope, also when it could not be had.
class ScreenContext {
public:
    explicit ScreenContext(const DisplayCalls& display) : display_(display), handle_(display.GetDC()) {}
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
