#include "driver/Run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "display/ColourReport.h"
#include "display/ScreenContext.h"
#include "ramp/DumpTransfer.h"
#include "ramp/GammaRamp.h"
#include "ramp/RampListing.h"

namespace kelvara {

namespace {

enum class RunMode { None = -1, Save = 0, Load = 1 };

constexpr std::size_t kCommandWordField = 40;
constexpr std::size_t kDumpFileNameLimit = 255;
constexpr const char* kDefaultDumpFileName = "ClorsRamp.dat";

struct RunContext {
    std::array<char, kCommandWordField> commandWord{};  // terminated, zero behind the text
    RunMode mode = RunMode::None;
    NarrowText dumpFileName;
    GammaRamp ramp;  // zero until a transfer fills it
};

void PrintUsage()
{
    std::printf(" >Kelvara.exe command [Dumpfilename.ext] \r\n");
    std::printf("command - For saving GammaRamp DAC table: type /WRITE in commnad string \r\n"
                " for load GammaRamp table: type /SET \r\n");
}

// The field keeps its last byte for the terminator: longer words are cut.
// An argument that could not be converted leaves the word empty.
void SetCommandWord(RunContext& run, const std::optional<NarrowText>& argument)
{
    if (argument) {
        std::memcpy(run.commandWord.data(), argument->data(), std::min(argument->size(), kCommandWordField - 1));
    }
    for (char& byte : run.commandWord) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<char>(byte - 32);
        }
    }
}

// Compared with their terminators, so only the whole word matches.
RunMode ModeOf(const std::array<char, kCommandWordField>& commandWord)
{
    RunMode mode = RunMode::None;
    if (std::memcmp(commandWord.data(), "/SET", 5) == 0) {
        mode = RunMode::Load;
    }
    if (std::memcmp(commandWord.data(), "/WRITE", 7) == 0) {
        mode = RunMode::Save;
    }
    return mode;
}

// A name is never cut: a cut name would save to, or load from, another file.
bool SetDumpFileName(RunContext& run, std::span<const std::optional<NarrowText>> arguments)
{
    if (arguments.size() < 3) {
        run.dumpFileName = kDefaultDumpFileName;
        return true;
    }
    if (!arguments[2]) {
        std::printf("Dump file name cannot be written in the code page of this system!\r\n");
        return false;
    }
    if (arguments[2]->size() > kDumpFileNameLimit) {
        std::printf("Dump file name is longer than %d bytes!\r\n", static_cast<int>(kDumpFileNameLimit));
        return false;
    }
    run.dumpFileName = *arguments[2];
    return true;
}

TransferOutcome TransferRamp(const FileCalls& files, const ScreenContext& screen, RunContext& run)
{
    switch (run.mode) {
    case RunMode::Save:
        return SaveRamp(files, screen, run.ramp, run.dumpFileName);
    case RunMode::Load:
        return LoadRamp(files, screen, run.ramp, run.dumpFileName);
    case RunMode::None:
        break;
    }
    return TransferOutcome::Continue;
}

// Everything that needs the screen; its context is released on the way out.
TransferOutcome RunOnScreen(const Platform& platform, RunContext& run)
{
    const ScreenContext screen(platform.display);
    ReportIcmAndProfile(screen);
    const TransferOutcome outcome = TransferRamp(platform.files, screen, run);
    if (outcome != TransferOutcome::Stop) {
        ListRamp(run.ramp);
    }
    return outcome;
}

}  // namespace

int RunKelvara(const Platform& platform, std::span<const std::optional<NarrowText>> arguments)
{
    std::printf("This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n");
    if (arguments.size() < 2) {
        PrintUsage();
        return 0;
    }

    RunContext run;
    SetCommandWord(run, arguments[1]);
    run.mode = ModeOf(run.commandWord);
    std::printf(" new used: '%s' argument \r\n", run.commandWord.data());
    if (!SetDumpFileName(run, arguments)) {
        return 1;
    }
    std::printf("Used file: %s \r\n", run.dumpFileName.c_str());

    ReportCmmSelection(platform.display);
    const TransferOutcome outcome = RunOnScreen(platform, run);
    if (outcome == TransferOutcome::Stop) {
        return 1;
    }
    std::printf(" END \r\n");
    return outcome == TransferOutcome::Continue ? 0 : 1;
}

}  // namespace kelvara
