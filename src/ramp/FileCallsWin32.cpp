#include <windows.h>

#include "common/NarrowTextWin32.h"
#include "ramp/FileCalls.h"

namespace kelvara {

namespace {

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The names come from ToNarrowText and so convert back; one that does not
// fails with the code Windows gives a name it cannot translate.
FileHandle Win32CreateFile(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t attributes)
{
    const std::optional<std::wstring> wideName = ToWideText(fileName);
    if (!wideName) {
        ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE);
    }
    return reinterpret_cast<FileHandle>(
        ::CreateFileW(wideName->c_str(), access, shareMode, nullptr, disposition, attributes, nullptr));
}

// A read may stop short of what the file holds (a pipe, a network share).
bool Win32ReadFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    while (bytesRead < size) {
        DWORD count = 0;
        if (!::ReadFile(HandleOf(file), static_cast<char*>(buffer) + bytesRead, size - bytesRead, &count, nullptr)) {
            return false;
        }
        if (count == 0) {
            break;
        }
        bytesRead += count;
    }
    return true;
}

bool Win32WriteFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& bytesWritten)
{
    DWORD count = 0;
    const bool written = ::WriteFile(HandleOf(file), buffer, size, &count, nullptr) != 0;
    bytesWritten = count;
    return written;
}

bool Win32CloseHandle(FileHandle file) { return ::CloseHandle(HandleOf(file)) != 0; }

int Win32GetLastError() { return static_cast<int>(::GetLastError()); }

}  // namespace

const FileCalls win32FileCalls = {
    Win32CreateFile, Win32ReadFile, Win32WriteFile, Win32CloseHandle, Win32GetLastError,
};

}  // namespace kelvara
