#include "x11/KelvaraRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace kelvara::x11 {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CaptureFile = std::unique_ptr<std::FILE, FileCloser>;

CaptureFile OpenCapture()
{
    CaptureFile file(std::tmpfile());
    if (!file) {
        throw std::runtime_error("cannot make a capture file");
    }
    return file;
}

// The child shares the file's offset, so everything it wrote is read from the start.
std::string ReadCapture(std::FILE* file)
{
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, count);
    }
    return bytes;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void Redirect(std::FILE* file, int target) { posix_spawn_file_actions_adddup2(&actions_, fileno(file), target); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// A started child; one that was not waited for is killed and reaped.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment, const SpawnActions& actions)
    {
        const std::vector<char*> argvPointers = Pointers(argv);
        const std::vector<char*> environmentPointers = Pointers(environment);
        const int error = posix_spawn(&pid_, argvPointers[0], actions.get(), nullptr, argvPointers.data(),
                                      environmentPointers.data());
        if (error != 0) {
            throw std::runtime_error(std::string("cannot start kelvara: ") + std::strerror(error));
        }
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Wait()
    {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) {
            throw std::runtime_error("cannot wait for kelvara");
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (std::string& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t pid_ = -1;
};

std::vector<std::string> EnvironmentWith(const std::optional<std::string>& display)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (display) {
        environment.push_back("DISPLAY=" + *display);
    }
    return environment;
}

}  // namespace

std::optional<std::string> OwnDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? std::optional<std::string>(display) : std::nullopt;
}

RunResult RunKelvara(const std::vector<std::string>& arguments, const std::optional<std::string>& display)
{
    std::vector<std::string> argv{KELVARA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CaptureFile out = OpenCapture();
    const CaptureFile err = OpenCapture();
    SpawnActions actions;
    actions.Redirect(out.get(), STDOUT_FILENO);
    actions.Redirect(err.get(), STDERR_FILENO);

    ChildProcess child(std::move(argv), EnvironmentWith(display), actions);
    RunResult result;
    result.status = child.Wait();
    result.out = ReadCapture(out.get());
    result.err = ReadCapture(err.get());
    return result;
}

}  // namespace kelvara::x11
