#include "fakes/FakeFileCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvara::fake {

namespace {

FileHandle FakeCreateFileW(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t attributes, FileHandle templateFile,
                           FileHandle folder)
{
    if (disposition == CREATE_NEW) {
        Files().createdFiles.push_back(fileName);
        if (Files().createNewFails) {
            errno = Files().createNewError;
            return INVALID_HANDLE_VALUE;
        }
        if (Files().namesTaken > 0) {
            --Files().namesTaken;
            close(open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
        }
    }
    if (disposition == OPEN_EXISTING && Files().openExistingError) {
        errno = *Files().openExistingError;
        return INVALID_HANDLE_VALUE;
    }
    const FileHandle file =
        posixFileCalls.CreateFileW(fileName, access, shareMode, disposition, attributes, templateFile, folder);
    if (file != INVALID_HANDLE_VALUE) {
        ++Files().openFiles;
    }
    return file;
}

std::uint32_t FakeGetFileAttributesW(const NarrowText& fileName)
{
    const std::uint32_t attributes = posixFileCalls.GetFileAttributesW(fileName);
    return attributes == FILE_ATTRIBUTE_NORMAL ? Files().regularFileAttributes.value_or(attributes) : attributes;
}

bool FakeSetFileAttributesW(const NarrowText& fileName, std::uint32_t attributes)
{
    Files().attributesSet.push_back({fileName, attributes, Files().moves});
    if (Files().setAttributesFails) {
        errno = EPERM;
        return false;
    }
    return posixFileCalls.SetFileAttributesW(fileName, attributes);
}

std::uint32_t FakeGetFileType(FileHandle file) { return posixFileCalls.GetFileType(file); }

bool FakeGetFinalPathNameByHandleW(FileHandle file, NarrowText& path)
{
    return !Files().finalPathFails && posixFileCalls.GetFinalPathNameByHandleW(file, path);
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
    Files().unflushedFiles.insert(file);
    return posixFileCalls.WriteFile(file, buffer, std::min(size, Files().writeLimit.value_or(size)), bytesWritten);
}

bool FakeFlushFileBuffers(FileHandle file)
{
    if (Files().flushFails) {
        errno = EIO;
        return false;
    }
    Files().unflushedFiles.erase(file);
    return posixFileCalls.FlushFileBuffers(file);
}

bool FakeCloseHandle(FileHandle file)
{
    --Files().openFiles;
    return posixFileCalls.CloseHandle(file);
}

// Whether another run could lock the file now: flock locks belong to open
// file descriptions, so this one also meets the run's own hold.
bool LockedElsewhere(const NarrowText& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

bool FakeMoveFileExW(const NarrowText& existingFileName, const NarrowText& newFileName, std::uint32_t flags,
                     FileHandle folder)
{
    ++Files().moves;
    Files().moveFlags = flags;
    Files().unflushedAtMove = !Files().unflushedFiles.empty();
    Files().replacedFileLockedAtMove = LockedElsewhere(newFileName);
    if (Files().moveFails) {
        errno = Files().moveError;
        return false;
    }
    return posixFileCalls.MoveFileExW(existingFileName, newFileName, flags, folder);
}

bool FakeDeleteFileW(const NarrowText& fileName, FileHandle folder)
{
    return posixFileCalls.DeleteFileW(fileName, folder);
}

int FakeGetLastError() { return posixFileCalls.GetLastError(); }

FileHandle FakeOpenFolder(const NarrowText& fileName, FileHandle file)
{
    const FileHandle folder = posixFileCalls.OpenFolder(fileName, file);
    if (folder != INVALID_HANDLE_VALUE) {
        ++Files().openFiles;
    }
    return folder;
}

}  // namespace

FakeFiles& Files()
{
    static FakeFiles files;
    return files;
}

const FileCalls fakeFileCalls = {
    FakeCreateFileW,      FakeGetFileAttributesW,        FakeSetFileAttributesW, FakeGetFileType,
    FakeGetFinalPathNameByHandleW, FakeReadFile,         FakeWriteFile,          FakeFlushFileBuffers,
    FakeCloseHandle,      FakeMoveFileExW,               FakeDeleteFileW,        FakeGetLastError,
    posixFileCalls.KindOfError,                          posixFileCalls.movesOverOpenFiles,
    posixFileCalls.folderSeparators,                     FakeOpenFolder,
};

}  // namespace kelvara::fake
