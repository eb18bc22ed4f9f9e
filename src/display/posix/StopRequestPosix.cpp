#include "display/posix/StopRequestPosix.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kelvara {

namespace {

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

bool StopRequestPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

// A signalfd changes neither the signals' mask nor what they do: where they
// are not blocked they end the process as ever, and it never turns readable.
int StopRequestDescriptor()
{
    struct Descriptor {
        int fd;
        Descriptor() : fd(-1)
        {
            const sigset_t signals = StopSignals();
            fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        }
        ~Descriptor()
        {
            if (fd >= 0) {
                close(fd);
            }
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
    };
    static const Descriptor descriptor;
    return descriptor.fd;
}

}  // namespace kelvara
