#include "support/KelvaraRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace kelvara::support {

namespace {

std::FILE* OpenCapture()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        throw std::runtime_error("cannot make a capture file");
    }
    return file;
}

// The child shares the file's offset, so everything it wrote is read from the
// start, with pread, which leaves that offset where the child's writes go on.
std::string ReadCapture(std::FILE* file)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = pread(fileno(file), buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(count));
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

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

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

int StatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace

std::optional<std::string> OwnDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? std::optional<std::string>(display) : std::nullopt;
}

Process::Process(std::vector<std::string> argv, const std::optional<std::string>& display)
    : out_(OpenCapture()), err_(OpenCapture())
{
    SpawnActions actions;
    actions.Redirect(out_.get(), STDOUT_FILENO);
    actions.Redirect(err_.get(), STDERR_FILENO);
    std::vector<std::string> environment = EnvironmentWith(display);
    const std::vector<char*> argvPointers = Pointers(argv);
    const std::vector<char*> environmentPointers = Pointers(environment);
    const int error = posix_spawnp(&pid_, argvPointers[0], actions.get(), nullptr, argvPointers.data(),
                                   environmentPointers.data());
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

Process::~Process()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string Process::OutputSoFar() const { return ReadCapture(out_.get()); }

// Fields 14 and 15 of /proc/PID/stat, in clock ticks; the name in field 2
// may hold spaces, so the fields are counted from its closing parenthesis.
std::chrono::milliseconds Process::ProcessorTime() const
{
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::stoll(field);
        }
    }
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

void Process::Signal(int signal)
{
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

RunResult Process::Finish(std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        kill(pid_, SIGKILL);
        ended = waitpid(pid_, &status, 0);
    }
    if (ended != pid_) {
        throw std::runtime_error("cannot wait for a started program");
    }
    pid_ = -1;
    RunResult result;
    result.status = StatusOf(status);
    result.out = ReadCapture(out_.get());
    result.err = ReadCapture(err_.get());
    return result;
}

std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& display)
{
    std::vector<std::string> argv{KELVARA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<Process>(std::move(argv), display);
}

RunResult RunKelvara(const std::vector<std::string>& arguments, const std::optional<std::string>& display)
{
    return StartKelvara(arguments, display)->Finish();
}

void RunTool(const std::vector<std::string>& argv)
{
    const RunResult run = Process(argv, OwnDisplay()).Finish();
    if (run.status != 0) {
        std::string line;
        for (const std::string& a : argv) {
            line += a + " ";
        }
        throw std::runtime_error(line + "ended with status " + std::to_string(run.status) + ": " + run.err);
    }
}

}  // namespace kelvara::support
