#pragma once

#include <cstdint>

#include "common/NarrowText.h"

namespace kelvara {

// An open file: a HANDLE on Windows, a file descriptor elsewhere.
using FileHandle = std::intptr_t;

// <windows.h> defines these as macros with the same values.
#ifndef INVALID_HANDLE_VALUE
inline constexpr FileHandle INVALID_HANDLE_VALUE = -1;
#endif
#ifndef GENERIC_READ
inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
#endif

// The file calls of one platform. Share mode 0 grants no sharing: while one
// run holds the file, another run's CreateFileW of it fails. ReadFile and
// WriteFile move as many bytes as the file allows, up to the size asked.
struct FileCalls {
    FileHandle (*CreateFileW)(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                              std::uint32_t disposition, std::uint32_t attributes);
    bool (*ReadFile)(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead);
    bool (*WriteFile)(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& bytesWritten);
    bool (*CloseHandle)(FileHandle file);
    // The platform's code for the last failed call, read right after it.
    int (*GetLastError)();
};

// The tables of the platform layers beside this file; a build links one.
extern const FileCalls posixFileCalls;
extern const FileCalls win32FileCalls;

}  // namespace kelvara
