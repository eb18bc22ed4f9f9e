#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ramp/FileCalls.h"

namespace kelvara {

namespace {

// A descriptor of this layer's own, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

// The template's permission bits, whatever the umask, and its owner as far
// as the caller may give it. Never its setuid, setgid or sticky bit: a dump
// is no program, and the old one may be a program that another user linked
// in its place.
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
    return fchmod(fd, model.st_mode & 0777) == 0;
}

// A folder on the way of a name, opened only to look names up in it.
struct Folder {
    Descriptor fd;
    struct stat status;
    std::string shown;  // its name as the user wrote it, "" or ending in '/'
};

std::optional<Folder> OpenedFolder(int at, const char* name, std::string shown)
{
    Folder folder{Descriptor(openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC)), {}, std::move(shown)};
    if (!folder.fd.valid() || fstat(folder.fd.get(), &folder.status) != 0) {
        return std::nullopt;
    }
    return folder;
}

std::optional<Folder> CurrentFolder() { return OpenedFolder(AT_FDCWD, ".", ""); }

// A sticky folder that everyone may write to, such as /tmp: another user
// may put names there for this run to follow, open or replace.
bool IsShared(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

// The kernel's protected_symlinks and protected_regular rules, which
// fs.protected_symlinks = 0 and fs.protected_regular = 0 switch off: an entry
// of a shared folder is trusted when it is the caller's own or the folder
// owner's, as nobody else may remove it there; anywhere else every entry is.
bool Trusted(const Folder& folder, uid_t entryOwner)
{
    return !IsShared(folder.status) || entryOwner == geteuid() || entryOwner == folder.status.st_uid;
}

// What this layer refuses, each said in one place.
enum class Refusal { AnotherUsersLink, AnotherUsersFile, HardLinkedFile, AnotherUsersName, NoLongerTheFile };

const char* TextOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::AnotherUsersLink:
        return "a link in a sticky folder that others may write to, and neither yours nor the folder owner's: not "
               "followed";
    case Refusal::AnotherUsersFile:
        return "a file in a sticky folder that others may write to, and neither yours nor the folder owner's: not "
               "opened for writing";
    case Refusal::HardLinkedFile:
        return "a file with more than one hard link, in a sticky folder that others may write to: not opened, as "
               "another user may have linked any file there";
    case Refusal::AnotherUsersName:
        return "a name in a sticky folder that others may write to, and neither yours nor the folder owner's: not "
               "replaced";
    case Refusal::NoLongerTheFile:
        return "not the file that was opened: not replaced";
    }
    return "";
}

// A name as it goes to a terminal: the target of a link is another user's
// bytes, so control bytes are shown as \xNN.
std::string Printable(std::string_view name)
{
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Whether the last call that may refuse (CreateFileW, OpenFolder,
// MoveFileExW) refused, and said so.
bool refusalReported = false;

// Says why `name` is refused; errno is EACCES then, as for the kernel's own
// refusals of this kind.
void Refuse(std::string_view name, Refusal refusal)
{
    refusalReported = true;
    std::fprintf(stderr, "kelvara: %s: %s\n", Printable(name).c_str(), TextOf(refusal));
    errno = EACCES;
}

// The kernel follows no more links than this in one name.
constexpr int kMostLinks = 40;

bool CountLink(int& links)
{
    if (++links > kMostLinks) {
        errno = ELOOP;
        return false;
    }
    return true;
}

// The target of the link `link` (opened with O_PATH | O_NOFOLLOW) named
// `name` in `folder`, when the rule lets it be followed. Refused whether or
// not it leads to a file, as the kernel refuses it.
std::optional<std::string> TrustedTarget(const Folder& folder, const Descriptor& link, const struct stat& status,
                                         std::string_view name, bool report)
{
    if (!Trusted(folder, status.st_uid)) {
        if (report) {
            Refuse(folder.shown + std::string(name), Refusal::AnotherUsersLink);
        }
        errno = EACCES;
        return std::nullopt;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(link.get(), "", target.data(), target.size());
    if (length < 0) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(length) == target.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The components of `name` onto `pending`, which is worked from its back:
// the first component goes last. A name that ends in '/' ends in "." as
// well, so that it names a folder.
void PushComponents(std::vector<std::string>& pending, std::string_view name)
{
    if (name.ends_with('/')) {
        pending.emplace_back(".");
    }
    std::size_t end = name.size();
    while (end > 0) {
        const std::size_t slash = name.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (start < end) {
            pending.emplace_back(name.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        end = slash;
    }
}

// A name's last component and the folder that holds it, opened.
struct Place {
    Folder folder;
    std::string last;

    std::string Shown() const { return folder.shown + last; }
};

// Walks `name` from `from` (the root for a name that starts with '/') to
// the folder of its last component, which is not looked up. Every component
// on the way is opened without following it (O_PATH | O_NOFOLLOW) and what
// was opened decides: a folder is entered, a trusted link is followed from
// the folder that holds it, anything else ends the walk (ENOTDIR). `links`
// counts the links followed in the whole name.
std::optional<Place> WalkToLast(std::optional<Folder> from, std::string_view name, int& links, bool report)
{
    std::optional<Folder> folder = name.starts_with('/') ? OpenedFolder(AT_FDCWD, "/", "/") : std::move(from);
    std::vector<std::string> pending;
    PushComponents(pending, name);
    while (folder) {
        if (pending.empty()) {
            return Place{std::move(*folder), ""};
        }
        std::string component = std::move(pending.back());
        pending.pop_back();
        if (pending.empty()) {
            return Place{std::move(*folder), std::move(component)};
        }
        if (component == ".") {
            continue;
        }
        Descriptor entry(openat(folder->fd.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!entry.valid() || fstat(entry.get(), &status) != 0) {
            return std::nullopt;
        }
        if (S_ISDIR(status.st_mode)) {
            folder = Folder{std::move(entry), status, folder->shown + component + "/"};
            continue;
        }
        if (!S_ISLNK(status.st_mode)) {
            errno = ENOTDIR;
            return std::nullopt;
        }
        if (!CountLink(links)) {
            return std::nullopt;
        }
        const std::optional<std::string> target = TrustedTarget(*folder, entry, status, component, report);
        if (!target) {
            return std::nullopt;
        }
        if (target->starts_with('/')) {
            folder = OpenedFolder(AT_FDCWD, "/", "/");
        }
        PushComponents(pending, *target);
    }
    return std::nullopt;
}

// WalkToLast from the current folder, which a name from the root does not
// need opened.
std::optional<Place> WalkFromHere(std::string_view name, int& links, bool report)
{
    return WalkToLast(name.starts_with('/') ? std::optional<Folder>() : CurrentFolder(), name, links, report);
}

// When the last component of `place` is a link, and a trusted one, `place`
// becomes where it leads. One that is no link (any more) is left as it is,
// to be looked at again.
bool FollowLast(Place& place, int& links, bool report)
{
    if (!CountLink(links)) {
        return false;
    }
    const Descriptor link(openat(place.folder.fd.get(), place.last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!link.valid() || fstat(link.get(), &status) != 0) {
        return false;
    }
    if (!S_ISLNK(status.st_mode)) {
        return true;
    }
    const std::optional<std::string> target = TrustedTarget(place.folder, link, status, place.last, report);
    if (!target) {
        return false;
    }
    std::optional<Place> next = WalkToLast(std::move(place.folder), *target, links, report);
    if (!next) {
        return false;
    }
    place = std::move(*next);
    return true;
}

// Where `fileName` is: in `folder` when that is given, else walked to.
std::optional<Place> PlaceOf(const NarrowText& fileName, FileHandle folder, int& links, bool report)
{
    if (folder == INVALID_HANDLE_VALUE) {
        return WalkFromHere(fileName, links, report);
    }
    const std::size_t nameStart = fileName.rfind('/') + 1;
    std::optional<Folder> given = OpenedFolder(static_cast<int>(folder), ".", fileName.substr(0, nameStart));
    if (!given) {
        return std::nullopt;
    }
    return Place{std::move(*given), fileName.substr(nameStart)};
}

// Opens the last component of `place` with O_NOFOLLOW, following it only
// when it is a trusted link: a link put there after it was looked at fails
// the open (ELOOP) and is looked at in its turn, so that what is opened is
// what was checked.
int OpenPastTrustedLinks(Place& place, int flags, int& links)
{
    for (;;) {
        const int fd = openat(place.folder.fd.get(), place.last.c_str(), flags | O_NOFOLLOW);
        if (fd >= 0 || errno != ELOOP) {
            return fd;
        }
        if (!FollowLast(place, links, true)) {
            return -1;
        }
    }
}

// What the kernel's rules would keep from the caller in a shared folder:
// another user's file to write into, and, as protected_hardlinks would have
// kept anyone from linking there a file they may not use, any file with
// more than one link.
bool RefusedInShared(int fd, const Place& place, std::uint32_t access)
{
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        return true;
    }
    if (!IsShared(place.folder.status)) {
        return false;
    }
    if (S_ISREG(opened.st_mode) && opened.st_nlink > 1) {
        Refuse(place.Shown(), Refusal::HardLinkedFile);
        return true;
    }
    if ((access & GENERIC_WRITE) && !Trusted(place.folder, opened.st_uid)) {
        Refuse(place.Shown(), Refusal::AnotherUsersFile);
        return true;
    }
    return false;
}

// A new file with a template starts readable by its owner alone, so that it
// is never open to more than the template is; it is removed again when this
// call fails after making it. An existing file is opened past its trusted
// links only, and checked as it was opened.
FileHandle PosixCreateFile(const NarrowText& fileName, std::uint32_t access, std::uint32_t shareMode,
                           std::uint32_t disposition, std::uint32_t, FileHandle templateFile, FileHandle folder)
{
    refusalReported = false;
    const bool creating = disposition == CREATE_NEW;
    const bool fromTemplate = creating && templateFile != INVALID_HANDLE_VALUE;
    // No file is made under a folder's name: the kernel's own answer.
    if (creating && fileName.ends_with('/')) {
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    int links = 0;
    std::optional<Place> place = PlaceOf(fileName, folder, links, true);
    if (!place) {
        return INVALID_HANDLE_VALUE;
    }
    const int flags = OpenFlagsOf(access, disposition);
    Descriptor fd(creating ? openat(place->folder.fd.get(), place->last.c_str(), flags | O_NOFOLLOW,
                                    fromTemplate ? 0600 : 0666)
                           : OpenPastTrustedLinks(*place, flags, links));
    if (!fd.valid()) {
        return INVALID_HANDLE_VALUE;
    }
    if ((!creating && RefusedInShared(fd.get(), *place, access)) ||
        ((shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0 && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) ||
        (fromTemplate && !TakeOwnerAndMode(fd.get(), templateFile))) {
        const int error = errno;
        fd = Descriptor();
        if (creating) {
            unlinkat(place->folder.fd.get(), place->last.c_str(), 0);
        }
        errno = error;
        return INVALID_HANDLE_VALUE;
    }
    return fd.release();
}

std::uint32_t PosixGetFileAttributes(const NarrowText& fileName)
{
    int links = 0;
    std::optional<Place> place = WalkFromHere(fileName, links, false);
    struct stat status;
    for (;;) {
        if (!place || fstatat(place->folder.fd.get(), place->last.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return INVALID_FILE_ATTRIBUTES;
        }
        if (!S_ISLNK(status.st_mode)) {
            break;
        }
        if (!FollowLast(*place, links, false)) {
            return INVALID_FILE_ATTRIBUTES;
        }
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
void SyncFolder(const Folder& folder)
{
    const Descriptor readable(openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid()) {
        fsync(readable.get());
    }
}

// So many times a name that comes and goes under a move is looked at again.
constexpr int kMostLooks = 10;

// In a shared folder a name is replaced only when it is a trusted one, which
// nobody else may take away there: the name looked at is the one replaced.
// Where there is none, the move takes the name only while it is still free
// (RENAME_NOREPLACE), so that a name another user puts there meanwhile is
// not replaced either.
bool MoveIntoShared(const Place& from, const Place& to)
{
    for (int look = 0; look < kMostLooks; ++look) {
        struct stat entry;
        if (fstatat(to.folder.fd.get(), to.last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!Trusted(to.folder, entry.st_uid)) {
                break;
            }
            return renameat(from.folder.fd.get(), from.last.c_str(), to.folder.fd.get(), to.last.c_str()) == 0;
        }
        if (errno != ENOENT) {
            return false;
        }
        if (renameat2(from.folder.fd.get(), from.last.c_str(), to.folder.fd.get(), to.last.c_str(),
                      RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    Refuse(to.Shown(), Refusal::AnotherUsersName);
    return false;
}

// Without MOVEFILE_REPLACE_EXISTING no name is replaced, as on Windows: a
// file system whose rename cannot refuse to replace (EINVAL) gets a hard
// link instead, which fails on a name that is taken (EEXIST) too.
bool MoveToNewName(const Place& from, const Place& to)
{
    if (renameat2(from.folder.fd.get(), from.last.c_str(), to.folder.fd.get(), to.last.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL ||
        linkat(from.folder.fd.get(), from.last.c_str(), to.folder.fd.get(), to.last.c_str(), 0) != 0) {
        return false;
    }
    unlinkat(from.folder.fd.get(), from.last.c_str(), 0);
    return true;
}

// rename replaces, as MOVEFILE_REPLACE_EXISTING asks, except another user's
// name in a shared folder.
bool PosixMoveFile(const NarrowText& existingFileName, const NarrowText& newFileName, std::uint32_t flags,
                   FileHandle folder)
{
    refusalReported = false;
    int links = 0;
    const std::optional<Place> from = PlaceOf(existingFileName, folder, links, true);
    const std::optional<Place> to = from ? PlaceOf(newFileName, folder, links, true) : std::nullopt;
    if (!to) {
        return false;
    }
    bool moved = false;
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        moved = MoveToNewName(*from, *to);
    } else if (IsShared(to->folder.status)) {
        moved = MoveIntoShared(*from, *to);
    } else {
        moved = renameat(from->folder.fd.get(), from->last.c_str(), to->folder.fd.get(), to->last.c_str()) == 0;
    }
    if (moved && (flags & MOVEFILE_WRITE_THROUGH)) {
        SyncFolder(to->folder);
    }
    return moved;
}

bool PosixDeleteFile(const NarrowText& fileName, FileHandle folder)
{
    int links = 0;
    const std::optional<Place> place = PlaceOf(fileName, folder, links, false);
    return place && unlinkat(place->folder.fd.get(), place->last.c_str(), 0) == 0;
}

int PosixGetLastError() { return errno; }

// EWOULDBLOCK: another open file description holds the lock (flock).
FileErrorKind PosixKindOfError(int error)
{
    switch (error) {
    case EWOULDBLOCK:
        return FileErrorKind::Held;
    case EACCES:
    case EPERM:
        return refusalReported ? FileErrorKind::Reported : FileErrorKind::Denied;
    case ENOSPC:
    case EDQUOT:
        return FileErrorKind::Full;
    case ENOENT:
    case ENOTDIR:
        return FileErrorKind::Missing;
    case EEXIST:
        return FileErrorKind::Exists;
    case EROFS:
        return FileErrorKind::ReadOnly;
    case ELOOP:
        return FileErrorKind::Loop;
    case ENAMETOOLONG:
        return FileErrorKind::BadName;
    default:
        return FileErrorKind::Other;
    }
}

// The folder checked is the one that holds the very file opened: the name
// that led there may have changed since, the folder's descriptor has not.
FileHandle PosixOpenFolder(const NarrowText& fileName, FileHandle file)
{
    refusalReported = false;
    int links = 0;
    std::optional<Place> place = WalkFromHere(fileName, links, true);
    if (!place) {
        return INVALID_HANDLE_VALUE;
    }
    if (file != INVALID_HANDLE_VALUE) {
        struct stat opened;
        struct stat named;
        if (fstat(static_cast<int>(file), &opened) != 0) {
            return INVALID_HANDLE_VALUE;
        }
        if (fstatat(place->folder.fd.get(), place->last.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
            Refuse(fileName, Refusal::NoLongerTheFile);
            return INVALID_HANDLE_VALUE;
        }
    }
    return place->folder.fd.release();
}

}  // namespace

const FileCalls posixFileCalls = {
    PosixCreateFile,       PosixGetFileAttributes, PosixSetFileAttributes, PosixGetFileType,
    PosixGetFinalPathName, PosixReadFile,          PosixWriteFile,         PosixFlushFileBuffers,
    PosixCloseHandle,      PosixMoveFile,          PosixDeleteFile,        PosixGetLastError,
    PosixKindOfError,      true,                   "/",                    PosixOpenFolder,
};

}  // namespace kelvara
