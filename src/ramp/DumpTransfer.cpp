#include "ramp/DumpTransfer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/ColourReport.h"

namespace kelvara {

namespace {

// An open dump file, closed on every way out of the transfer.
class OpenFile {
public:
    OpenFile(const FileCalls& files, FileHandle handle) : files_(files), handle_(handle) {}
    ~OpenFile()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            files_.CloseHandle(handle_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    FileHandle handle() const { return handle_; }

private:
    const FileCalls& files_;
    FileHandle handle_;
};

// Drivers keep fewer than 16 bits per entry, so a ramp reads back within one 8-bit step.
constexpr int kReadBackTolerance = 257;

bool PlaneReadsBack(const std::array<std::uint16_t, kRampEntries>& set,
                    const std::array<std::uint16_t, kRampEntries>& readBack)
{
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        if (std::abs(int{set[i]} - int{readBack[i]}) > kReadBackTolerance) {
            return false;
        }
    }
    return true;
}

// A set call can answer success and leave the ramp as it was, so a ramp counts
// as applied only when the screen gives it back.
bool ApplyRamp(const ScreenContext& screen, const GammaRamp& ramp)
{
    GammaRamp readBack;
    return screen.display().SetDeviceGammaRamp(screen.handle(), ramp) &&
           screen.display().GetDeviceGammaRamp(screen.handle(), readBack) &&
           PlaneReadsBack(ramp.red, readBack.red) && PlaneReadsBack(ramp.green, readBack.green) &&
           PlaneReadsBack(ramp.blue, readBack.blue);
}

bool WriteDumpFile(const FileCalls& files, FileHandle file, const GammaRamp& ramp)
{
    std::uint32_t written = 0;
    return files.WriteFile(file, &ramp, kDumpFileBytes, written) && written == kDumpFileBytes;
}

enum class ReadResult { Read, ReadFailed, WrongSize };

// One byte more than a dump is asked for, so that a longer file shows.
ReadResult ReadDumpFile(const FileCalls& files, FileHandle file, GammaRamp& ramp)
{
    std::array<unsigned char, kDumpFileBytes + 1> buffer;
    std::uint32_t bytesRead = 0;
    if (!files.ReadFile(file, buffer.data(), static_cast<std::uint32_t>(buffer.size()), bytesRead)) {
        return ReadResult::ReadFailed;
    }
    if (bytesRead != kDumpFileBytes) {
        return ReadResult::WrongSize;
    }
    std::memcpy(&ramp, buffer.data(), kDumpFileBytes);
    return ReadResult::Read;
}

}  // namespace

TransferOutcome SaveRamp(const FileCalls& files, const ScreenContext& screen, GammaRamp& ramp,
                         const NarrowText& dumpFileName)
{
    if (!screen.display().GetDeviceGammaRamp(screen.handle(), ramp)) {
        std::printf("Could not get Gamma Ramp from device!\r\n");
        return TransferOutcome::Stop;
    }
    std::printf("Get Gamma Ramp - ok \r\n");

    const OpenFile file(files, files.CreateFileW(dumpFileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL));
    if (file.handle() == INVALID_HANDLE_VALUE) {
        std::printf("Could not create file (error %d)\n", files.GetLastError());
        return TransferOutcome::Stop;
    }
    if (!WriteDumpFile(files, file.handle(), ramp)) {
        std::printf("Error write to file!\r\n");
        return TransferOutcome::ContinueAfterFailure;
    }
    std::printf("Write file - OK!\r\n");
    return TransferOutcome::Continue;
}

TransferOutcome LoadRamp(const FileCalls& files, const ScreenContext& screen, GammaRamp& ramp,
                         const NarrowText& dumpFileName)
{
    {
        const OpenFile file(files, files.CreateFileW(dumpFileName, GENERIC_READ, 0, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL));
        if (file.handle() == INVALID_HANDLE_VALUE) {
            std::printf("Could open read file (error %d)\n", files.GetLastError());
            return TransferOutcome::Stop;
        }
        switch (ReadDumpFile(files, file.handle(), ramp)) {
        case ReadResult::Read:
            break;
        case ReadResult::ReadFailed:
            std::printf("Error read from file!\r\n");
            return TransferOutcome::Stop;
        case ReadResult::WrongSize:
            std::printf("Not a GammaRamp dump file: it must hold exactly %d bytes!\r\n",
                        static_cast<int>(kDumpFileBytes));
            return TransferOutcome::Stop;
        }
    }

    const bool applied = ApplyRamp(screen, ramp);
    if (applied) {
        std::printf("set - OK!\r\n");
        std::printf(" GammaRamp file sucessfuly store to device!\r\n");
    } else {
        std::printf("Could not set Gamma Ramp to device!\r\n");
    }
    ReportIcmMode(screen);
    return applied ? TransferOutcome::Continue : TransferOutcome::ContinueAfterFailure;
}

}  // namespace kelvara
