#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::support {

struct RunResult {
    std::string out;    // every byte on standard output
    std::string err;    // every byte on standard error
    int status = -1;    // the exit status, or 128 + the signal that ended it
    bool hung = false;  // still running at the bound, and killed there (status 128 + 9)
};

// This process's DISPLAY, or nullopt when it has none.
std::optional<std::string> OwnDisplay();

// How a program is started, beyond its arguments. It runs in the current
// folder with this process's environment but for what is named here, every
// signal at its default and none blocked, whatever the test has set up.
struct Launch {
    // DISPLAY, or no DISPLAY at all when nullopt.
    std::optional<std::string> display = OwnDisplay();
    // Each name set to its value, or removed when the value is nullopt;
    // applied after `display`.
    std::map<std::string, std::optional<std::string>> environment = {};
    // Standard input: nullopt reads /dev/null; bytes are fed through a pipe
    // that stays open for Feed() until CloseInput() or Finish().
    std::optional<std::string> input = std::nullopt;
    // A descriptor of the test's to be its standard output instead of a
    // capture (the test keeps and closes it); -1 captures.
    int out = -1;
};

// A started program, its standard output and error captured apart; one that
// was not finished is killed and reaped.
class Process {
public:
    // Runs `argv` (argv[0] a path, or a name looked up on PATH).
    Process(std::vector<std::string> argv, const Launch& launch);
    // The same with only DISPLAY chosen: `display`, or none when nullopt.
    Process(std::vector<std::string> argv, const std::optional<std::string>& display);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // What it has written to standard output and error so far.
    std::string OutputSoFar();
    std::string ErrorSoFar();
    // More bytes on its standard input; the run must have been given an input.
    void Feed(const std::string& bytes);
    // Its standard input ends once what was fed has been read.
    void CloseInput();
    void Signal(int signal);
    // The processor time it has used so far, user and system.
    std::chrono::milliseconds ProcessorTime() const;

    // Waits for its end, its input closed once fed; one still running at
    // `deadline` is killed, so that a hang fails the test instead of stopping
    // it (the result then says `hung`).
    RunResult Finish(std::chrono::steady_clock::time_point deadline);
    RunResult Finish(std::chrono::steady_clock::duration bound) { return Finish(std::chrono::steady_clock::now() + bound); }
    RunResult Finish() { return Finish(std::chrono::seconds(60)); }

private:
    // Writes what was fed as far as the pipe takes it, and closes the pipe
    // once all is written and the input is to end.
    void PumpInput();

    int out_ = -1;  // the captures, or -1
    int err_ = -1;
    int in_ = -1;  // the writing end of its input, or -1
    std::string pending_;
    bool closeInput_ = false;
    pid_t pid_ = -1;
};

// Starts the built kelvara with `arguments`.
std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments, const Launch& launch);
std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& display = OwnDisplay());

// Runs the built kelvara with `arguments` and waits for it.
RunResult RunKelvara(const std::vector<std::string>& arguments, const Launch& launch);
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
