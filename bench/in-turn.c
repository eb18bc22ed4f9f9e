/* Runs commands in turn, one run each, RUNS times after a few unmeasured
 * ones, so that a drift of the machine or of a server reaches them alike
 * (hyperfine runs each command's runs together); prints each command's
 * median wall time in ms, one line each, in the order given.
 * Usage: in-turn RUNS 'COMMAND ARGUMENT...' ... (words split at spaces;
 * standard output and error go to /dev/null). */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#define MAX_COMMANDS 8
#define MAX_WORDS 16
#define WARMUP 20

extern char** environ;

static int ascending(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 0;
    const int count = argc - 2;
    if (runs <= 0 || count < 1 || count > MAX_COMMANDS) {
        fprintf(stderr, "usage: in-turn RUNS 'COMMAND ARGUMENT...' ... (at most %d)\n", MAX_COMMANDS);
        return 2;
    }
    char* words[MAX_COMMANDS][MAX_WORDS + 1] = {{0}};
    double* times[MAX_COMMANDS];
    for (int c = 0; c < count; ++c) {
        int w = 0;
        for (char* word = strtok(argv[c + 2], " "); word && w < MAX_WORDS; word = strtok(NULL, " ")) {
            words[c][w++] = word;
        }
        times[c] = calloc((size_t)runs, sizeof(double));
        if (w == 0 || !times[c]) {
            fprintf(stderr, "in-turn: command %d is empty or too long\n", c + 1);
            return 2;
        }
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (int i = -WARMUP; i < runs; ++i) {
        for (int c = 0; c < count; ++c) {
            pid_t pid;
            int status;
            const double start = now_ms();
            if (posix_spawn(&pid, words[c][0], &quiet, NULL, words[c], environ) != 0 ||
                waitpid(pid, &status, 0) != pid) {
                fprintf(stderr, "in-turn: %s could not be run\n", words[c][0]);
                return 1;
            }
            if (i >= 0) {
                times[c][i] = now_ms() - start;
            }
        }
    }
    for (int c = 0; c < count; ++c) {
        qsort(times[c], (size_t)runs, sizeof(double), ascending);
        printf("%.3f\n", runs % 2 ? times[c][runs / 2] : (times[c][runs / 2 - 1] + times[c][runs / 2]) / 2);
    }
    return 0;
}
