#include "display/posix/StopRequestPosix.h"

#include <signal.h>

namespace kelvara {

bool StopRequestPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

}  // namespace kelvara
