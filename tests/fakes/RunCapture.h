#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/NarrowText.h"

namespace kelvara::fake {

struct RunResult {
    std::string output;  // every byte the run wrote to standard output
    std::string errors;  // and to standard error
    int status = -1;
};

// Runs the tool on the fake display and the fake file calls; the program
// path is put before `arguments`.
RunResult RunWithFakes(const std::vector<std::optional<NarrowText>>& arguments);

// Everything `work` writes to standard output, or to `stream`.
std::string CaptureStdout(const std::function<void()>& work);
std::string CaptureStream(std::FILE* stream, const std::function<void()>& work);

// Puts the fakes back to their defaults.
void ResetFakes();

}  // namespace kelvara::fake
