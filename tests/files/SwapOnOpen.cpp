// Loaded into a run of kelvara with LD_PRELOAD, so that another user's swap of
// a name lands at the one moment no check can see: right before the run's
// first open or move of that name, after everything it looked at before.
//
//   KELVARA_SWAP_ON    "open" (open, openat) or "move" (rename, renameat, renameat2)
//   KELVARA_SWAP_WHEN  a pattern (fnmatch) of the last component of the name opened or moved to
//   KELVARA_SWAP_FROM  an absolute name, which takes the place of
//   KELVARA_SWAP_TO    an absolute name: the two are exchanged, or FROM is moved there when TO is not there
//
// The swap is made once, by this process (root), with entries that the test
// made as the other user, so that they stay theirs.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> swapped{false};

bool Triggers(const char* kind, const char* name)
{
    const char* on = std::getenv("KELVARA_SWAP_ON");
    const char* when = std::getenv("KELVARA_SWAP_WHEN");
    if (on == nullptr || when == nullptr || name == nullptr || std::strcmp(on, kind) != 0) {
        return false;
    }
    const char* slash = std::strrchr(name, '/');
    return fnmatch(when, slash != nullptr ? slash + 1 : name, 0) == 0;
}

// Straight to the kernel, so that the swap itself passes through none of the calls below.
void SwapIfDue(const char* kind, const char* name)
{
    if (!Triggers(kind, name) || swapped.exchange(true)) {
        return;
    }
    const int error = errno;
    const char* from = std::getenv("KELVARA_SWAP_FROM");
    const char* to = std::getenv("KELVARA_SWAP_TO");
    if (from != nullptr && to != nullptr &&
        syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) != 0) {
        syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
    }
    errno = error;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument is there only for a call that may create a file.
mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfDue("open", name);
    return Next<int (*)(const char*, int, ...)>("open")(name, flags, mode);
}

int open64(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfDue("open", name);
    return Next<int (*)(const char*, int, ...)>("open64")(name, flags, mode);
}

int openat(int folder, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfDue("open", name);
    return Next<int (*)(int, const char*, int, ...)>("openat")(folder, name, flags, mode);
}

int openat64(int folder, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfDue("open", name);
    return Next<int (*)(int, const char*, int, ...)>("openat64")(folder, name, flags, mode);
}

int rename(const char* from, const char* to)
{
    SwapIfDue("move", to);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    SwapIfDue("move", to);
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    SwapIfDue("move", to);
    return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder,
                                                                                         to, flags);
}

}  // extern "C"
