#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ramp/FileCalls.h"

namespace kelvara::fake {

// The real POSIX file calls on real files, with failures to order.
struct FakeFiles {
    bool readFails = false;
    bool writeFails = false;
    std::optional<std::uint32_t> writeLimit;  // a short write: at most this many bytes reach the file
    bool createNewFails = false;              // CreateFileW(CREATE_NEW) fails as in a folder one may not write
    int createNewError = EACCES;              // the code it fails with
    std::optional<int> openExistingError;     // CreateFileW(OPEN_EXISTING) fails with this code
    int namesTaken = 0;                       // so many CreateFileW(CREATE_NEW) find their name just taken by another
    bool flushFails = false;
    bool moveFails = false;
    int moveError = EXDEV;                    // the code it fails with
    bool finalPathFails = false;              // GetFinalPathNameByHandleW has no answer
    // What GetFileAttributesW answers for a regular file, as Windows would for one of these attributes.
    std::optional<std::uint32_t> regularFileAttributes;
    bool setAttributesFails = false;
    int openFiles = 0;                        // opened (files and folders) and not yet closed

    std::vector<NarrowText> createdFiles;     // every name that CreateFileW(CREATE_NEW) was asked for
    std::set<FileHandle> unflushedFiles;      // written to and not flushed since
    int moves = 0;
    std::uint32_t moveFlags = 0;              // of the last MoveFileExW
    struct SetAttributes {
        NarrowText fileName;
        std::uint32_t attributes;
        int movesBefore;
    };
    std::vector<SetAttributes> attributesSet;  // every SetFileAttributesW
    // At the last MoveFileExW: whether written data had not been flushed yet,
    // and whether another open file description could not lock the file moved over.
    bool unflushedAtMove = false;
    bool replacedFileLockedAtMove = false;
};

// Reset to its defaults before each test.
FakeFiles& Files();

extern const FileCalls fakeFileCalls;

}  // namespace kelvara::fake
