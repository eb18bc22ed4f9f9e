#include "fakes/RunCapture.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "driver/Run.h"
#include "fakes/FakeColorManagement.h"
#include "fakes/FakeDisplayCalls.h"
#include "fakes/FakeFileCalls.h"
#include "fakes/FakeProfileCalls.h"
#include "fakes/FakeWaitCalls.h"

namespace kelvara::fake {

std::string CaptureStream(std::FILE* stream, const std::function<void()>& work)
{
    std::fflush(stream);
    std::FILE* sink = std::tmpfile();
    const int savedStream = dup(fileno(stream));
    if (sink == nullptr || savedStream < 0 || dup2(fileno(sink), fileno(stream)) < 0) {
        throw std::runtime_error("cannot redirect an output stream");
    }
    work();
    std::fflush(stream);
    dup2(savedStream, fileno(stream));
    close(savedStream);

    std::string output;
    std::rewind(sink);
    for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) {
        output += static_cast<char>(c);
    }
    std::fclose(sink);
    return output;
}

std::string CaptureStdout(const std::function<void()>& work) { return CaptureStream(stdout, work); }

RunResult RunWithFakes(const std::vector<std::optional<NarrowText>>& arguments)
{
    std::vector<std::optional<NarrowText>> argv{NarrowText{"kelvara"}};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    DisplayCalls display = Display().setOnly ? fakeSetOnlyDisplayCalls : fakeDisplayCalls;
    display.can = Display().can.value_or(display.can);
    const DisplayCalls* displays[] = {&display};
    RunResult result;
    result.errors = CaptureStream(stderr, [&] {
        result.output = CaptureStdout([&] {
            result.status = RunKelvara(
                {displays, fakeFileCalls, fakeWaitCalls, fakeProfileCalls, &fakeColorManagementCalls}, argv);
        });
    });
    return result;
}

void ResetFakes()
{
    Display() = FakeDisplay{};
    Files() = FakeFiles{};
    Wait() = FakeWait{};
    Profiles() = FakeProfiles{};
    ColorManagement() = FakeColorManagement{};
}

}  // namespace kelvara::fake
