#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::files {

// A run of the built kelvara started in the current folder, which the test
// may kill at any moment. Its standard output and error go to `outputFile`.
// One that was not waited for is killed and reaped.
class StartedRun {
public:
    explicit StartedRun(const std::vector<std::string>& arguments, const std::string& outputFile = "/dev/null");
    ~StartedRun();
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;

    void Kill(int signal);
    // The exit status, or 128 + the signal that ended it; nullopt when the run
    // had not ended by the deadline (it is then killed like one not waited for).
    std::optional<int> Wait(std::chrono::seconds deadline);

private:
    pid_t pid_ = -1;
};

}  // namespace kelvara::files
