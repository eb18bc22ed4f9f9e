#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "ramp/FileCalls.h"

namespace kelvara {

namespace {

// Non-blocking, so that opening a pipe never waits for its other end; no
// terminal ever becomes the run's.
int OpenFlagsOf(std::uint32_t access, std::uint32_t disposition)
{
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (access & GENERIC_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (disposition == CREATE_NEW) {
        flags |= O_CREAT | O_EXCL;
    }
    return flags;
}

// Closes `fd`, and removes the file when this call created it.
FileHandle FailOpen(int fd, const char* createdName)
{
    const int error = errno;
    close(fd);
    if (createdName != nullptr) {
        unlink(createdName);
    }
    errno = error;
    return INVALID_HANDLE_VALUE;
}

// The template's permission bits, whatever the umask, and its owner as far
// as the caller may give it.
bool TakeOwnerAndMode(int fd, FileHandle templateFile)
{
    struct stat model;
    if (fstat(static_cast<int>(templateFile), &model) != 0) {
        return false;
    }
    // Only root gives a file away, anyone else at most to a group of theirs:
    // what cannot be given stays the caller's.
    [[maybe_unused]] const bool ownerTaken =
        fchown(fd, model.st_uid, model.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), model.st_gid) == 0;
    return fchmod(fd, model.st_mode & 07777) == 0;
}

// The folder that holds a name's last component, ending in its '/'.
std::string FolderOf(const std::string& fileName)
{
    const std::size_t nameStart = fileName.rfind('/');
    return nameStart == std::string::npos ? "./" : fileName.substr(0, nameStart + 1);
}

// The kernel's protected_symlinks and protected_regular rules, which
// fs.protected_symlinks = 0 switches off: in a sticky folder that everyone may
// write to, another user can plant a name for this run to follow or write
// into. An entry there is trusted when it is the caller's own or the folder
// owner's; anywhere else every entry is.
bool TrustedEntry(const std::string& fileName, uid_t entryOwner)
{
    struct stat folder;
    if (stat(FolderOf(fileName).c_str(), &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || entryOwner == geteuid() || entryOwner == folder.st_uid;
}

// Whether the last CreateFileW refused an untrusted entry, and said so.
bool untrustedReported = false;

void PrintUntrusted(const std::string& fileName, const char* kind, const char* refused)
{
    untrustedReported = true;
    std::fprintf(stderr,
                 "kelvara: %s: %s in a sticky folder that others may write to, and neither yours nor the "
                 "folder owner's: %s\n",
                 fileName.c_str(), kind, refused);
}

// The kernel follows no more links than this in one name.
constexpr int kMostLinks = 40;

// The name that `fileName`'s last component leads to through its links, each
// one trusted; nullopt and errno when a link is not. An untrusted link is
// refused (EACCES) only when it leads to a file: one that leads nowhere has
// nothing to follow to, as a name without a file.
std::optional<std::string> FollowTrustedLinks(const std::string& fileName)
{
    std::string name = fileName;
    for (int links = 0;; ++links) {
        struct stat entry;
        if (lstat(name.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
            return name;
        }
        if (links == kMostLinks) {
            errno = ELOOP;
            return std::nullopt;
        }
        if (!TrustedEntry(name, entry.st_uid)) {
            struct stat target;
            if (stat(name.c_str(), &target) == 0) {
                PrintUntrusted(name, "a link", "not followed");
                errno = EACCES;
            }
            return std::nullopt;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        name = target.starts_with('/') ? target : FolderOf(name) + target;
    }
}

// Another user's file in a shared sticky folder is not opened for writing:
// root would otherwise write where that user points it, and replace it.
bool RefusedForWriting(int fd, const std::string& fileName, std::uint32_t access)
{
    struct stat opened;
    if (!(access & GENERIC_WRITE) || fstat(fd, &opened) != 0 || TrustedEntry(fileName, opened.st_uid)) {
        return false;
    }
    PrintUntrusted(fileName, "a file", "not opened for writing");
    return true;
}

// A new file with a template starts readable by its owner alone, so that it
// is never open to more than the template is. An existing file is opened
// past its trusted links only, and by a name that no longer leads through a
// link: a link swapped in after the check fails the open (ELOOP).
FileHandle PosixCreateFile(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t, FileHandle templateFile)
{
    untrustedReported = false;
    const bool creating = disposition == CREATE_NEW;
    const bool fromTemplate = creating && templateFile != INVALID_HANDLE_VALUE;
    const std::optional<std::string> name = creating ? std::optional(fileName) : FollowTrustedLinks(fileName);
    if (!name) {
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(name->c_str(), OpenFlagsOf(access, disposition) | O_NOFOLLOW, fromTemplate ? 0600 : 0666);
    if (fd < 0) {
        return INVALID_HANDLE_VALUE;
    }
    const char* createdName = creating ? fileName.c_str() : nullptr;
    if (!creating && RefusedForWriting(fd, *name, access)) {
        errno = EACCES;
        return FailOpen(fd, createdName);
    }
    if ((shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return FailOpen(fd, createdName);
    }
    if (fromTemplate && !TakeOwnerAndMode(fd, templateFile)) {
        return FailOpen(fd, createdName);
    }
    return fd;
}

std::uint32_t PosixGetFileAttributes(const NarrowText& fileName)
{
    struct stat status;
    if (stat(fileName.c_str(), &status) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(status.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return S_ISREG(status.st_mode) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}

bool PosixSetFileAttributes(const NarrowText&, std::uint32_t) { return true; }

// Folders and block devices are of no type that Windows would give a handle
// of theirs, so they are FILE_TYPE_UNKNOWN here.
std::uint32_t PosixGetFileType(FileHandle file)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(status.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISCHR(status.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_UNKNOWN;
}

// The kernel's name of the descriptor's file, taken only while that name
// still leads to this very file (a file removed meanwhile keeps a name that
// is no longer its own).
bool PosixGetFinalPathName(FileHandle file, NarrowText& path)
{
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    std::string name(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), name.data(), name.size());
    if (length <= 0 || static_cast<std::size_t>(length) == name.size()) {
        return false;
    }
    name.resize(static_cast<std::size_t>(length));
    struct stat opened;
    struct stat named;
    if (fstat(static_cast<int>(file), &opened) != 0 || stat(name.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return false;
    }
    path = std::move(name);
    return true;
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

bool PosixFlushFileBuffers(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

bool PosixCloseHandle(FileHandle file) { return close(static_cast<int>(file)) == 0; }

// The folder's own entry for the moved file reaches the disk too. Some file
// systems cannot sync a folder; the move has happened all the same.
void SyncFolderOf(const NarrowText& fileName)
{
    const int fd = open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Without MOVEFILE_REPLACE_EXISTING no file is replaced, as on Windows: a
// file system whose rename cannot refuse to replace (EINVAL) gets a hard link
// instead, which fails on a name that is taken.
bool MoveToNewName(const char* existing, const char* newName)
{
    if (renameat2(AT_FDCWD, existing, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL || link(existing, newName) != 0) {
        return false;
    }
    unlink(existing);
    return true;
}

bool PosixMoveFile(const NarrowText& existingFileName, const NarrowText& newFileName, std::uint32_t flags)
{
    const bool moved = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(existingFileName.c_str(), newFileName.c_str()) == 0
                                                          : MoveToNewName(existingFileName.c_str(), newFileName.c_str());
    if (!moved) {
        return false;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        SyncFolderOf(newFileName);
    }
    return true;
}

bool PosixDeleteFile(const NarrowText& fileName) { return unlink(fileName.c_str()) == 0; }

int PosixGetLastError() { return errno; }

// EWOULDBLOCK: another open file description holds the lock (flock).
FileErrorKind PosixKindOfError(int error)
{
    switch (error) {
    case EWOULDBLOCK:
        return FileErrorKind::Held;
    case EACCES:
    case EPERM:
        return untrustedReported ? FileErrorKind::Reported : FileErrorKind::Denied;
    case ENOSPC:
    case EDQUOT:
        return FileErrorKind::Full;
    case ENOENT:
    case ENOTDIR:
        return FileErrorKind::Missing;
    case EEXIST:
        return FileErrorKind::Exists;
    default:
        return FileErrorKind::Other;
    }
}

}  // namespace

const FileCalls posixFileCalls = {
    PosixCreateFile,       PosixGetFileAttributes, PosixSetFileAttributes, PosixGetFileType,
    PosixGetFinalPathName, PosixReadFile,          PosixWriteFile,         PosixFlushFileBuffers,
    PosixCloseHandle,      PosixMoveFile,          PosixDeleteFile,        PosixGetLastError,
    PosixKindOfError,      true,                   "/",
};

}  // namespace kelvara
