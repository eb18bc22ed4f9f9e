#include "fake/FakeFileCalls.h"

#include <algorithm>
#include <cerrno>

namespace kelvara::fake {

namespace {

FileHandle FakeCreateFileW(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t attributes)
{
    const FileHandle file = posixFileCalls.CreateFileW(fileName, access, shareMode, disposition, attributes);
    if (file != INVALID_HANDLE_VALUE) {
        ++Files().openFiles;
    }
    return file;
}

bool FakeReadFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead)
{
    if (Files().readFails) {
        errno = EIO;
        return false;
    }
    return posixFileCalls.ReadFile(file, buffer, size, bytesRead);
}

bool FakeWriteFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& bytesWritten)
{
    if (Files().writeFails) {
        errno = ENOSPC;
        return false;
    }
    return posixFileCalls.WriteFile(file, buffer, std::min(size, Files().writeLimit.value_or(size)), bytesWritten);
}

bool FakeCloseHandle(FileHandle file)
{
    --Files().openFiles;
    return posixFileCalls.CloseHandle(file);
}

int FakeGetLastError() { return posixFileCalls.GetLastError(); }

}  // namespace

FakeFiles& Files()
{
    static FakeFiles files;
    return files;
}

const FileCalls fakeFileCalls = {
    FakeCreateFileW, FakeReadFile, FakeWriteFile, FakeCloseHandle, FakeGetLastError,
};

}  // namespace kelvara::fake
