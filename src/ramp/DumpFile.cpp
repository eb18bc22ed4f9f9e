#include "ramp/DumpFile.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace kelvara {

namespace {

// An open dump file, closed on every way out.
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

bool WriteRamp(const FileCalls& files, FileHandle file, const GammaRamp& ramp)
{
    std::uint32_t written = 0;
    return files.WriteFile(file, &ramp, kDumpFileBytes, written) && written == kDumpFileBytes;
}

}  // namespace

FileOutcome StoreDumpFile(const FileCalls& files, const GammaRamp& ramp, const NarrowText& dumpFileName)
{
    const OpenFile file(files, files.CreateFileW(dumpFileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL));
    if (file.handle() == INVALID_HANDLE_VALUE) {
        std::printf("Could not create file (error %d)\n", files.GetLastError());
        return FileOutcome::FailedToOpen;
    }
    if (!WriteRamp(files, file.handle(), ramp)) {
        std::printf("Error write to file!\r\n");
        return FileOutcome::Failed;
    }
    std::printf("Write file - OK!\r\n");
    return FileOutcome::Done;
}

// One byte more than a dump is asked for, so that a longer file shows.
FileOutcome ReadDumpFile(const FileCalls& files, const NarrowText& dumpFileName, GammaRamp& ramp)
{
    const OpenFile file(files, files.CreateFileW(dumpFileName, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (file.handle() == INVALID_HANDLE_VALUE) {
        std::printf("Could open read file (error %d)\n", files.GetLastError());
        return FileOutcome::FailedToOpen;
    }
    std::array<unsigned char, kDumpFileBytes + 1> buffer;
    std::uint32_t bytesRead = 0;
    if (!files.ReadFile(file.handle(), buffer.data(), static_cast<std::uint32_t>(buffer.size()), bytesRead)) {
        std::printf("Error read from file!\r\n");
        return FileOutcome::Failed;
    }
    if (bytesRead != kDumpFileBytes) {
        std::printf("Not a GammaRamp dump file: it must hold exactly %d bytes!\r\n", static_cast<int>(kDumpFileBytes));
        return FileOutcome::Failed;
    }
    std::memcpy(&ramp, buffer.data(), kDumpFileBytes);
    return FileOutcome::Done;
}

}  // namespace kelvara
