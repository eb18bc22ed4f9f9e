#include <windows.h>

#include <string>

#include "common/NarrowTextWin32.h"
#include "ramp/FileCalls.h"

namespace kelvara {

namespace {

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The names come from ToNarrowText and so convert back; one that does not
// fails with the code Windows gives a name it cannot translate.
std::optional<std::wstring> WideNameOf(const NarrowText& fileName)
{
    std::optional<std::wstring> wideName = ToWideText(fileName);
    if (!wideName) {
        ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    }
    return wideName;
}

FileHandle Win32CreateFile(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t attributes, FileHandle templateFile, FileHandle)
{
    const std::optional<std::wstring> wideName = WideNameOf(fileName);
    if (!wideName) {
        return reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE);
    }
    const HANDLE model = templateFile == reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE) ? nullptr
                                                                                            : HandleOf(templateFile);
    return reinterpret_cast<FileHandle>(
        ::CreateFileW(wideName->c_str(), access, shareMode, nullptr, disposition, attributes, model));
}

std::uint32_t Win32GetFileAttributes(const NarrowText& fileName)
{
    const std::optional<std::wstring> wideName = WideNameOf(fileName);
    return wideName ? ::GetFileAttributesW(wideName->c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool Win32SetFileAttributes(const NarrowText& fileName, std::uint32_t attributes)
{
    const std::optional<std::wstring> wideName = WideNameOf(fileName);
    return wideName && ::SetFileAttributesW(wideName->c_str(), attributes) != 0;
}

std::uint32_t Win32GetFileType(FileHandle file) { return ::GetFileType(HandleOf(file)); }

// A path that the code page cannot hold is no answer.
bool Win32GetFinalPathName(FileHandle file, NarrowText& path)
{
    std::wstring wide(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(HandleOf(file), wide.data(), static_cast<DWORD>(wide.size()), 0);
    if (length >= wide.size()) {
        wide.resize(length);
        length = ::GetFinalPathNameByHandleW(HandleOf(file), wide.data(), static_cast<DWORD>(wide.size()), 0);
    }
    if (length == 0 || length >= wide.size()) {
        return false;
    }
    const std::optional<NarrowText> narrow = ToNarrowText(std::u16string(wide.begin(), wide.begin() + length));
    if (!narrow) {
        return false;
    }
    path = *narrow;
    return true;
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

bool Win32FlushFileBuffers(FileHandle file) { return ::FlushFileBuffers(HandleOf(file)) != 0; }

bool Win32CloseHandle(FileHandle file) { return ::CloseHandle(HandleOf(file)) != 0; }

bool Win32MoveFile(const NarrowText& existingFileName, const NarrowText& newFileName, std::uint32_t flags, FileHandle)
{
    const std::optional<std::wstring> existing = WideNameOf(existingFileName);
    const std::optional<std::wstring> replaced = existing ? WideNameOf(newFileName) : std::nullopt;
    return replaced && ::MoveFileExW(existing->c_str(), replaced->c_str(), flags) != 0;
}

bool Win32DeleteFile(const NarrowText& fileName, FileHandle)
{
    const std::optional<std::wstring> wideName = WideNameOf(fileName);
    return wideName && ::DeleteFileW(wideName->c_str()) != 0;
}

int Win32GetLastError() { return static_cast<int>(::GetLastError()); }

FileErrorKind Win32KindOfError(int error)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileErrorKind::Held;
    case ERROR_ACCESS_DENIED:
        return FileErrorKind::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileErrorKind::Full;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return FileErrorKind::Missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FileErrorKind::Exists;
    case ERROR_WRITE_PROTECT:
        return FileErrorKind::ReadOnly;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return FileErrorKind::BadName;
    // CreateFileW gives a device name (CON, NUL, COM1, ...) a handle that
    // is none of a file's, or fails this way.
    case ERROR_INVALID_HANDLE:
        return FileErrorKind::Device;
    default:
        return FileErrorKind::Other;
    }
}

}  // namespace

const FileCalls win32FileCalls = {
    Win32CreateFile,       Win32GetFileAttributes, Win32SetFileAttributes, Win32GetFileType,
    Win32GetFinalPathName, Win32ReadFile,          Win32WriteFile,         Win32FlushFileBuffers,
    Win32CloseHandle,      Win32MoveFile,          Win32DeleteFile,        Win32GetLastError,
    Win32KindOfError,      false,                  "\\/:",
};

}  // namespace kelvara
