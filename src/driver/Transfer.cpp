#include "driver/Transfer.h"

#include "common/Console.h"
#include "display/ColourReport.h"
#include "display/RefusalReason.h"
#include "display/ScreenRamp.h"
#include "ramp/DumpFile.h"

namespace kelvara {

namespace {

// A stop request ends any wait of a display call at once, which then fails:
// such a failure says nothing about the screen.
TransferOutcome ApplyAndReport(const ScreenContext& screen, const GammaRamp& ramp, const WaitCalls* stops)
{
    const bool applied = ApplyRamp(screen, ramp);
    if (!applied && stops != nullptr && stops->WaitForSingleObject(0)) {
        return TransferOutcome::Stopped;
    }
    if (applied) {
        PrintOutcome("set - OK!\r\n");
        PrintOutcome(" GammaRamp file sucessfuly store to device!\r\n");
    } else {
        PrintOutcome("Could not set Gamma Ramp to device!\r\n");
        ExplainRefusal(screen, ramp);
    }
    ReportIcmMode(screen);
    return applied ? TransferOutcome::Continue : TransferOutcome::ContinueAfterFailure;
}

}  // namespace

TransferOutcome SaveRamp(const FileCalls& files, const ScreenContext& screen, GammaRamp& ramp,
                         const NarrowText& dumpFileName)
{
    if (RefuseReadingBack(screen)) {
        return TransferOutcome::Stop;
    }
    if (!ReadScreenRamp(screen, ramp)) {
        PrintOutcome("Could not get Gamma Ramp from device!\r\n");
        return TransferOutcome::Stop;
    }
    PrintOutcome("Get Gamma Ramp - ok \r\n");
    switch (StoreDumpFile(files, ramp, dumpFileName)) {
    case FileOutcome::Done:
        return TransferOutcome::Continue;
    case FileOutcome::Failed:
        return TransferOutcome::ContinueAfterFailure;
    case FileOutcome::FailedToOpen:
        break;
    }
    return TransferOutcome::Stop;
}

TransferOutcome LoadRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
                         GammaRamp& ramp, const NarrowText& dumpFileName, const WaitCalls* stops)
{
    if (ReadDumpFile(files, profiles, dumpFileName, ramp) != FileOutcome::Done) {
        return TransferOutcome::Stop;
    }
    return ApplyAndReport(screen, ramp, stops);
}

// Entry 255 is 65535: the identity of 8-bit levels in 16 bits.
TransferOutcome ResetRamp(const ScreenContext& screen, GammaRamp& ramp)
{
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
    return ApplyAndReport(screen, ramp, nullptr);
}

}  // namespace kelvara
