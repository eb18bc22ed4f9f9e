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
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
inline constexpr std::uint32_t FILE_SHARE_DELETE = 0x4;
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr std::uint32_t FILE_TYPE_UNKNOWN = 0;
inline constexpr std::uint32_t FILE_TYPE_DISK = 1;
inline constexpr std::uint32_t FILE_TYPE_CHAR = 2;
inline constexpr std::uint32_t FILE_TYPE_PIPE = 3;
inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr std::uint32_t MOVEFILE_WRITE_THROUGH = 0x8;
#endif

// What a platform's error code says of a failed file call, as far as it is
// known: another program holds the file, permission is missing, the disk or
// quota is full, the name or its folder leads to nothing, the file system is
// read-only, the name leads through a loop of links, the name is not one the
// file system takes, the name is a device's, the name is taken already.
// Reported: the platform layer has said why on standard error itself.
enum class FileErrorKind { Other, Held, Denied, Full, Missing, ReadOnly, Loop, BadName, Device, Reported, Exists };

// The file calls of one platform, with the meaning of their Win32 namesakes.
// A share mode without FILE_SHARE_READ and FILE_SHARE_WRITE grants no reading
// or writing to others: while one run holds the file so, another run's
// CreateFileW of it fails. Opening never waits (not for a pipe's other end
// either). ReadFile and WriteFile move as many bytes as the file allows, up to
// the size asked.
//
// On POSIX a name is looked up one folder at a time, and a link on the way,
// at any place in the name, is followed only where the kernel's
// protected_symlinks rule would follow it, whatever the machine's setting:
// in a sticky folder that everyone may write to, only the caller's own links
// and the folder owner's. A refusal is said on standard error by the layer.
//
// `folder`, where a call takes one, is a folder from OpenFolder that holds the
// name's last component: only that component is looked up, in that very
// folder, however the names on the way change meanwhile (NtCreateFile's
// RootDirectory). INVALID_HANDLE_VALUE: the whole name is looked up, as
// Windows always does.
struct FileCalls {
    // A new file (CREATE_NEW) takes its attributes, or on POSIX its
    // permission bits and owner, from `templateFile` unless that is
    // INVALID_HANDLE_VALUE; on POSIX never its setuid, setgid or sticky bit.
    FileHandle (*CreateFileW)(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                              std::uint32_t disposition, std::uint32_t attributes, FileHandle templateFile,
                              FileHandle folder);
    // INVALID_FILE_ATTRIBUTES when the name leads to nothing; on POSIX
    // FILE_ATTRIBUTE_DEVICE stands for anything that is neither a folder nor
    // a regular file.
    std::uint32_t (*GetFileAttributesW)(const NarrowText& fileName);
    // On POSIX a file has no attributes to set: its permission bits and owner
    // come from CreateFileW's template, and this succeeds doing nothing.
    bool (*SetFileAttributesW)(const NarrowText& fileName, std::uint32_t attributes);
    std::uint32_t (*GetFileType)(FileHandle file);
    // The name of the opened file itself, past every symbolic link.
    bool (*GetFinalPathNameByHandleW)(FileHandle file, NarrowText& path);
    bool (*ReadFile)(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead);
    bool (*WriteFile)(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& bytesWritten);
    bool (*FlushFileBuffers)(FileHandle file);
    bool (*CloseHandle)(FileHandle file);
    // With `folder`, both names are in it. On POSIX, in a sticky folder that
    // everyone may write to, no other user's name is replaced, also one put
    // there since the caller looked.
    bool (*MoveFileExW)(const NarrowText& existingFileName, const NarrowText& newFileName, std::uint32_t flags,
                        FileHandle folder);
    bool (*DeleteFileW)(const NarrowText& fileName, FileHandle folder);
    // The platform's code for the last failed call, read right after it.
    int (*GetLastError)();
    // What such a code says, for the file call that failed last.
    FileErrorKind (*KindOfError)(int error);

    // Whether MoveFileExW may replace a file that this process holds open.
    // Windows refuses that whatever the share mode, so a hold there ends
    // right before the move.
    bool movesOverOpenFiles;
    // The characters that end a folder in a file name.
    const char* folderSeparators;

    // The folder that holds `fileName`'s last component, opened for the calls
    // that take a folder; when `file` is an open file, only if that component
    // is this very file, so that a save replaces the file it checked and no
    // other. INVALID_HANDLE_VALUE on failure, with the platform's code. Null
    // where the platform goes by whole names (Windows).
    FileHandle (*OpenFolder)(const NarrowText& fileName, FileHandle file) = nullptr;
};

// The tables of the platform layers beside this file; a build links one.
extern const FileCalls posixFileCalls;
extern const FileCalls win32FileCalls;

}  // namespace kelvara
