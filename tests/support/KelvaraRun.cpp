#include "support/KelvaraRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Every descriptor the test makes is closed on exec, so that no other run
// started meanwhile holds a capture or the writing end of an input.
int OpenCapture()
{
    const int fd = memfd_create("kelvara-capture", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(std::string("cannot make a capture file: ") + std::strerror(errno));
    }
    return fd;
}

// The child shares the file's offset, so everything it wrote is read from the
// start, with pread, which leaves that offset where the child's writes go on.
std::string ReadCapture(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; fd >= 0 && (count = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

void Close(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void Redirect(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
    void Open(int target, const char* path, int flags) { posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Every signal at its default and none blocked in the child: a test run
// under a shell's background job or with SIGPIPE ignored starts the tool as
// a user's shell would.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t every;
        sigfillset(&every);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &every);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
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

std::vector<std::string> EnvironmentOf(const Launch& launch)
{
    std::map<std::string, std::optional<std::string>> changes = launch.environment;
    changes.try_emplace("DISPLAY", launch.display);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            environment.push_back(name + "=" + *value);
        }
    }
    return environment;
}

int StatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

// A write to a pipe whose reader has gone, without the SIGPIPE that would
// end the test: the signal is blocked around it and taken if it came.
ssize_t WriteWithoutSigpipe(int fd, const std::string& bytes)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

}  // namespace

std::optional<std::string> OwnDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? std::optional<std::string>(display) : std::nullopt;
}

Process::Process(std::vector<std::string> argv, const std::optional<std::string>& display)
    : Process(std::move(argv), Launch{.display = display})
{
}

Process::Process(std::vector<std::string> argv, const Launch& launch)
{
    SpawnActions actions;
    int input[2] = {-1, -1};
    if (launch.input) {
        if (pipe2(input, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("cannot make an input pipe: ") + std::strerror(errno));
        }
        actions.Redirect(input[0], STDIN_FILENO);
        in_ = input[1];
        fcntl(in_, F_SETFL, O_NONBLOCK);
        pending_ = *launch.input;
    } else {
        actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    if (launch.out >= 0) {
        actions.Redirect(launch.out, STDOUT_FILENO);
    } else {
        out_ = OpenCapture();
        actions.Redirect(out_, STDOUT_FILENO);
    }
    err_ = OpenCapture();
    actions.Redirect(err_, STDERR_FILENO);
    const SpawnAttributes attributes;
    std::vector<std::string> environment = EnvironmentOf(launch);
    const std::vector<char*> argvPointers = Pointers(argv);
    const std::vector<char*> environmentPointers = Pointers(environment);
    const int error = posix_spawnp(&pid_, argvPointers[0], actions.get(), attributes.get(), argvPointers.data(),
                                   environmentPointers.data());
    Close(input[0]);
    if (error != 0) {
        pid_ = -1;
        Close(in_);
        Close(out_);
        Close(err_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    PumpInput();
}

Process::~Process()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Close(in_);
    Close(out_);
    Close(err_);
}

std::string Process::OutputSoFar()
{
    PumpInput();
    return ReadCapture(out_);
}

std::string Process::ErrorSoFar()
{
    PumpInput();
    return ReadCapture(err_);
}

void Process::Feed(const std::string& bytes)
{
    if (in_ < 0) {
        throw std::logic_error("a run fed more input than it was given, or after its input was closed");
    }
    pending_ += bytes;
    PumpInput();
}

void Process::CloseInput()
{
    closeInput_ = true;
    PumpInput();
}

void Process::PumpInput()
{
    while (in_ >= 0 && !pending_.empty()) {
        const ssize_t written = WriteWithoutSigpipe(in_, pending_);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return;
            }
            // The reader has gone: what it did not read is lost, as it is to a shell's pipe.
            pending_.clear();
            break;
        }
        pending_.erase(0, static_cast<std::size_t>(written));
    }
    if (closeInput_) {
        Close(in_);
    }
}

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
    closeInput_ = true;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        PumpInput();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RunResult result;
    if (ended == 0) {
        kill(pid_, SIGKILL);
        ended = waitpid(pid_, &status, 0);
        result.hung = true;
    }
    if (ended != pid_) {
        throw std::runtime_error("cannot wait for a started program");
    }
    pid_ = -1;
    Close(in_);
    result.status = StatusOf(status);
    result.out = ReadCapture(out_);
    result.err = ReadCapture(err_);
    return result;
}

std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments, const Launch& launch)
{
    std::vector<std::string> argv{KELVARA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<Process>(std::move(argv), launch);
}

std::unique_ptr<Process> StartKelvara(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& display)
{
    return StartKelvara(arguments, Launch{.display = display});
}

RunResult RunKelvara(const std::vector<std::string>& arguments, const Launch& launch)
{
    return StartKelvara(arguments, launch)->Finish();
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
