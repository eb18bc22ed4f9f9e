#include "driver/Check.h"

#include <cstdio>

#include "common/GammaRamp.h"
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
int CheckRamp(const FileCalls& files, const ProfileCalls& profiles, const ScreenContext& screen,
              const NarrowText& dumpFileName)
{
    if (RefuseReadingBack(screen)) {
        return 1;
    }
    GammaRamp fileRamp;
    if (ReadDumpFile(files, profiles, dumpFileName, fileRamp) != FileOutcome::Done) {
        return 1;
    }
    GammaRamp screenRamp;
    if (!ReadScreenRamp(screen, screenRamp)) {
        std::printf("Could not get Gamma Ramp from device!\r\n");
        return 1;
    }
    if (RampsAgree(screenRamp, fileRamp)) {
        std::printf("Gamma Ramp of device agrees with file, each entry within %d \r\n", kReadBackTolerance);
        return 0;
    }
    const RampDifference largest = LargestDifference(screenRamp, fileRamp);
    std::printf("Gamma Ramp of device differs from file: %s entry %d is %d on device, %d in file (%d apart) \r\n",
                PlaneName(largest.plane), largest.entry, EntryOf(screenRamp, largest), EntryOf(fileRamp, largest),
                largest.amount);
    return 2;
}

}  // namespace kelvara
