// Sets a timer of its own process, then becomes the program its arguments
// name (execv), which inherits the timer: a parent that leaves an alarm() or
// an ITIMER_REAL to the program it runs in its place.
//   timer-then-exec alarm SECONDS PROGRAM ARGUMENT...
//   timer-then-exec itimer MILLISECONDS INTERVAL_MILLISECONDS PROGRAM ARGUMENT...
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

timeval Milliseconds(long milliseconds) { return {milliseconds / 1000, milliseconds % 1000 * 1000}; }

}  // namespace

int main(int argc, char** argv)
{
    int program = 0;
    if (argc >= 4 && std::strcmp(argv[1], "alarm") == 0) {
        alarm(static_cast<unsigned>(std::atoi(argv[2])));
        program = 3;
    } else if (argc >= 5 && std::strcmp(argv[1], "itimer") == 0) {
        const itimerval timer{Milliseconds(std::atol(argv[3])), Milliseconds(std::atol(argv[2]))};
        if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) {
            std::perror("timer-then-exec: setitimer");
            return 2;
        }
        program = 4;
    } else {
        std::fprintf(stderr, "usage: timer-then-exec alarm SECONDS | itimer MS INTERVAL_MS, then PROGRAM ARGUMENT...\n");
        return 2;
    }
    execv(argv[program], argv + program);
    std::perror("timer-then-exec: execv");
    return 2;
}
