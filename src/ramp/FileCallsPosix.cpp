#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "ramp/FileCalls.h"

namespace kelvara {

namespace {

int OpenFlagsOf(std::uint32_t access, std::uint32_t disposition)
{
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (access & GENERIC_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (disposition == CREATE_ALWAYS) {
        flags |= O_CREAT;
    }
    return flags;
}

FileHandle FailOpen(int fd)
{
    const int error = errno;
    close(fd);
    errno = error;
    return INVALID_HANDLE_VALUE;
}

// Truncation waits for the lock, so that a file held by another run is
// refused whole rather than emptied.
FileHandle PosixCreateFile(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t)
{
    const int fd = open(fileName.c_str(), OpenFlagsOf(access, disposition), 0666);
    if (fd < 0) {
        return INVALID_HANDLE_VALUE;
    }
    if (shareMode == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return FailOpen(fd);
    }
    if (disposition == CREATE_ALWAYS && ftruncate(fd, 0) != 0) {
        return FailOpen(fd);
    }
    return fd;
}

bool PosixReadFile(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    while (bytesRead < size) {
        const ssize_t count = read(static_cast<int>(file), static_cast<char*>(buffer) + bytesRead, size - bytesRead);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytesRead += static_cast<std::uint32_t>(count);
    }
    return true;
}

bool PosixWriteFile(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    while (bytesWritten < size) {
        const ssize_t count =
            write(static_cast<int>(file), static_cast<const char*>(buffer) + bytesWritten, size - bytesWritten);
        if (count <= 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        bytesWritten += static_cast<std::uint32_t>(count);
    }
    return true;
}

bool PosixCloseHandle(FileHandle file) { return close(static_cast<int>(file)) == 0; }

int PosixGetLastError() { return errno; }

}  // namespace

const FileCalls posixFileCalls = {
    PosixCreateFile, PosixReadFile, PosixWriteFile, PosixCloseHandle, PosixGetLastError,
};

}  // namespace kelvara
