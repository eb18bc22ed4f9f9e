#include "driver/Check.h"

#include "common/Console.h"
#include "display/ScreenRamp.h"
#include "ramp/DumpFile.h"

namespace kelvara {

namespace {

int EntryOf(const GammaRamp& ramp, const RampDifference& difference)
{
    return PlaneOf(ramp, difference.plane)[static_cast<std::size_t>(difference.entry)];
}

}  // namespace

// Agreement is the load's: each entry within the read-back tolerance.
CheckOutcome CheckRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
                       const NarrowText& dumpFileName)
{
    CheckOutcome outcome;
    if (RefuseReadingBack(screen)) {
        return outcome;
    }
    if (ReadDumpFile(files, profiles, dumpFileName, outcome.fileRamp) != FileOutcome::Done) {
        return outcome;
    }
    if (!ReadScreenRamp(screen, outcome.screenRamp)) {
        PrintOutcome("Could not get Gamma Ramp from device!\r\n");
        return outcome;
    }
    if (RampsAgree(outcome.screenRamp, outcome.fileRamp)) {
        PrintOutcome("Gamma Ramp of device agrees with file, each entry within %d \r\n", kReadBackTolerance);
        outcome.status = 0;
        return outcome;
    }
    const RampDifference largest = LargestDifference(outcome.screenRamp, outcome.fileRamp);
    PrintOutcome("Gamma Ramp of device differs from file: %s entry %d is %d on device, %d in file (%d apart) \r\n",
                 PlaneName(largest.plane), largest.entry, EntryOf(outcome.screenRamp, largest),
                 EntryOf(outcome.fileRamp, largest), largest.amount);
    outcome.status = 2;
    return outcome;
}

}  // namespace kelvara
