/* Runs a command until a line of its standard output begins with the given
 * text, then ends it with SIGTERM and waits for it: the time of a program
 * that holds what it set until it is stopped, up to the point where it has
 * set it. Usage: until-line TEXT COMMAND [ARGUMENT...] */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int out[2];
    if (argc < 3 || pipe(out) != 0) {
        fprintf(stderr, "usage: until-line TEXT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[4096];
    int found = 0;
    while (!found && fgets(line, sizeof line, lines) != NULL) {
        found = strncmp(line, argv[1], strlen(argv[1])) == 0;
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    return found ? 0 : 1;
}
