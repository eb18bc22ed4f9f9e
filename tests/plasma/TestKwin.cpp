#include "TestKwin.h"

#include <signal.h>
#include <stdlib.h>

#include <stdexcept>

#include "support/TempFolder.h"

namespace kelvara::plasma {

namespace fs = std::filesystem;

TestKwin::TestKwin(const std::vector<std::string>& options)
{
    char folder[] = "/tmp/kelvara-kwin.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("no runtime folder");
    }
    runtime_ = folder;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("WAYLAND_DISPLAY", kSocket.c_str(), 1);
    setenv("XDG_STATE_HOME", StateHome().c_str(), 1);
    std::vector<std::string> argv{KELVARA_TEST_KWIN, "--socket", kSocket, "--log", Log().string(),
                                  "--output", "DP-1:1920x1080+0+0", "--output",
                                  "HDMI-A-1:1280x1024+1920+0:" + kOldProfile};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<support::Process>(argv, std::nullopt);
    if (!support::Eventually([&] { return process_->OutputSoFar() == "ready\n"; })) {
        throw std::runtime_error("the test compositor did not start: " + process_->ErrorSoFar());
    }
}

TestKwin::~TestKwin()
{
    process_->Signal(SIGCONT);
    process_.reset();
    fs::remove_all(runtime_);
}

std::vector<std::string> TestKwin::Configured() const
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : support::ReadBytes(Log())) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.starts_with("bound ")) {
            lines.push_back(line);
        }
        line.clear();
    }
    return lines;
}

}  // namespace kelvara::plasma
