#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::support {

struct RunResult {
    std::string out;  // every byte on standard output
    std::string err;  // every byte on standard error
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// This process's DISPLAY, or nullopt when it has none.
std::optional<std::string> OwnDisplay();

// A started program, its output captured; one that was not finished is
// killed and reaped.
class Process {
public:
    // Runs `argv` (argv[0] a path, or a name looked up on PATH) in the current
    // folder with DISPLAY `display`, or without DISPLAY when that is nullopt.
    Process(std::vector<std::string> argv, const std::optional<std::string>& display);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // What it has written to standard output so far.
    std::string OutputSoFar() const;
    void Signal(int signal);
    // The processor time it has used so far, user and system.
    std::chrono::milliseconds ProcessorTime() const;

    // Waits for its end; one still running at `deadline` is killed, so that a
    // hang fails the test instead of stopping it (its status is then 128 + 9).
    RunResult Finish(std::chrono::steady_clock::time_point deadline);
    RunResult Finish() { return Finish(std::chrono::steady_clock::now() + std::chrono::seconds(60)); }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> out_;
    std::unique_ptr<std::FILE, FileCloser> err_;
    pid_t pid_ = -1;
};

// Starts the built kelvara with `arguments`.
std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& display = OwnDisplay());

// Runs the built kelvara with `arguments` and waits for it.
RunResult RunKelvara(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& display = OwnDisplay());

// Whether `condition` holds within `bound`, asked every 20 ms.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::steady_clock::duration bound = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs a tool such as xrandr on this process's display; throws unless it ends
// with status 0.
void RunTool(const std::vector<std::string>& argv);

}  // namespace kelvara::support
