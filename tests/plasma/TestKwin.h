#pragma once

// kelvara-test-kwin, a compositor speaking KWin's output protocols from our
// XML, on a runtime folder of its own, which the test process and every
// run it starts use (XDG_RUNTIME_DIR and WAYLAND_DISPLAY are set, and
// XDG_STATE_HOME, where the earlier profiles are kept, is in it too). Its
// outputs: DP-1, 1920x1080 at 0,0, without a profile; HDMI-A-1, 1280x1024
// at 1920,0, with kOldProfile assigned.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/KelvaraRun.h"

namespace kelvara::plasma {

inline const std::string kSocket = "kelvara-kwin-0";
inline const std::string kOldProfile = "/usr/share/color/icc/old.icc";

class TestKwin {
public:
    // `options` go to the compositor after the outputs.
    explicit TestKwin(const std::vector<std::string>& options);
    ~TestKwin();
    TestKwin(const TestKwin&) = delete;
    TestKwin& operator=(const TestKwin&) = delete;

    // What the configurations carried and how they were answered, in order;
    // the bindings left out.
    std::vector<std::string> Configured() const;

    // What the compositor said on standard error (libwayland-server's protocol errors).
    std::string Errors() { return process_->ErrorSoFar(); }

    // Where the runs keep what an output had before an install.
    std::filesystem::path StateHome() const { return runtime_ / "state"; }

    // SIGSTOP freezes it: it takes connections into its queue and answers none.
    void Signal(int signal) { process_->Signal(signal); }

private:
    std::filesystem::path Log() const { return runtime_ / "kwin.log"; }

    std::filesystem::path runtime_;
    std::unique_ptr<support::Process> process_;
};

}  // namespace kelvara::plasma
