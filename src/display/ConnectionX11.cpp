#include "display/ConnectionX11.h"

#include <poll.h>
#include <pthread.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace kelvara::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kDeadline{5};

// Trivially destructible, so that a connect thread left behind may still
// write it while the process ends.
int connectedScreen = 0;

struct ConnectionState {
    bool asked = false;
    xcb_connection_t* connection = nullptr;
    bool usable = false;
    Clock::time_point deadline;
    bool reported = false;

    ConnectionState() = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
    ~ConnectionState()
    {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }
};

ConnectionState& State()
{
    static ConnectionState state;
    return state;
}

void ReportCannotOpen()
{
    const std::string name = DisplayName();
    ReportDisplay("cannot open X display '" + name + "'" + (name.empty() ? " (DISPLAY is not set)" : ""));
}

void ReportNoAnswer() { ReportDisplay("the X display '" + DisplayName() + "' did not answer within 5 seconds"); }

void GiveUpNoAnswer()
{
    State().usable = false;
    ReportNoAnswer();
}

void GiveUpBroken()
{
    State().usable = false;
    ReportDisplay("the connection to the X display '" + DisplayName() + "' broke");
}

void HoldSigpipe(sigset_t* previousMask)
{
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sigpipe, previousMask);
}

void* ConnectToServer(void*)
{
    sigset_t previousMask;
    HoldSigpipe(&previousMask);
    return xcb_connect(nullptr, &connectedScreen);
}

timespec MonotonicTime(Clock::time_point when)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    return {static_cast<std::time_t>(sinceEpoch.count() / 1'000'000'000),
            static_cast<long>(sinceEpoch.count() % 1'000'000'000)};
}

// xcb_connect waits for the server's setup reply without a deadline, so it
// runs on a thread of its own; one that is still waiting at the deadline is
// left behind. A SIGPIPE of its write stays pending on that thread.
xcb_connection_t* ConnectWithin(Clock::time_point deadline)
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ConnectToServer, nullptr) != 0) {
        ReportCannotOpen();
        return nullptr;
    }
    void* connection = nullptr;
    const timespec until = MonotonicTime(deadline);
    if (pthread_clockjoin_np(thread, &connection, CLOCK_MONOTONIC, &until) != 0) {
        pthread_detach(thread);
        ReportNoAnswer();
        return nullptr;
    }
    auto* opened = static_cast<xcb_connection_t*>(connection);
    if (xcb_connection_has_error(opened) != 0) {
        xcb_disconnect(opened);
        ReportCannotOpen();
        return nullptr;
    }
    return opened;
}

// Milliseconds left for poll, rounded up so that a wait never ends early.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

xcb_connection_t* Connection()
{
    ConnectionState& state = State();
    if (!state.asked) {
        state.asked = true;
        state.deadline = Clock::now() + kDeadline;
        state.connection = ConnectWithin(state.deadline);
        state.usable = state.connection != nullptr;
    }
    return state.usable ? state.connection : nullptr;
}

xcb_window_t RootWindow()
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(State().connection));
    for (int i = 0; i < connectedScreen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

RequestBatch::RequestBatch() { HoldSigpipe(&previousMask_); }

RequestBatch::~RequestBatch()
{
    if (xcb_connection_t* connection = Connection()) {
        xcb_flush(connection);
    }
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&previousMask_, SIGPIPE) == 0) {
        sigset_t sigpipe;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        const timespec now{};
        sigtimedwait(&sigpipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void* AwaitReply(unsigned int sequence)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return nullptr;
    }
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
            std::free(error);
            if (reply == nullptr && error == nullptr && xcb_connection_has_error(connection) != 0) {
                GiveUpBroken();
            }
            return reply;
        }
        if (xcb_connection_has_error(connection) != 0) {
            GiveUpBroken();
            return nullptr;
        }
        const int left = MillisecondsLeft(State().deadline);
        if (left == 0) {
            GiveUpNoAnswer();
            return nullptr;
        }
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (poll(&readable, 1, left) < 0 && errno != EINTR) {
            GiveUpBroken();
            return nullptr;
        }
    }
}

bool AwaitDone(xcb_void_cookie_t request, unsigned int sync)
{
    const Reply<void> synced(AwaitReply(sync));
    xcb_connection_t* connection = Connection();
    if (!synced || connection == nullptr) {
        return false;
    }
    // The sync's reply came after the request was handled: this does not wait.
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool known = xcb_poll_for_reply(connection, request.sequence, &reply, &error) != 0;
    const bool done = known && error == nullptr;
    std::free(reply);
    std::free(error);
    return done;
}

bool ReplyHolds(const void* reply, const void* end)
{
    // A reply is 32 bytes and `length` 4-byte units more.
    const auto* header = static_cast<const xcb_generic_reply_t*>(reply);
    const std::uintptr_t size = 32 + std::uintptr_t{header->length} * 4;
    const auto begin = reinterpret_cast<std::uintptr_t>(reply);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    return last >= begin && last - begin <= size;
}

std::string DisplayName()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

void ReportDisplay(const std::string& problem)
{
    ConnectionState& state = State();
    if (!state.reported) {
        state.reported = true;
        std::fprintf(stderr, "kelvara: %s\n", problem.c_str());
    }
}

}  // namespace kelvara::x11
