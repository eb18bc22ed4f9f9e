#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvara::x11 {

struct RunResult {
    std::string out;  // every byte on standard output
    std::string err;  // every byte on standard error
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// This process's DISPLAY, or nullopt when it has none.
std::optional<std::string> OwnDisplay();

// Runs the built kelvara with `arguments` in the current folder and waits for
// it. Its DISPLAY is `display`, or unset when that is nullopt.
RunResult RunKelvara(const std::vector<std::string>& arguments, const std::optional<std::string>& display = OwnDisplay());

}  // namespace kelvara::x11
