#include "display/x11/ConnectionX11.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "display/ProblemReport.h"
#include "display/posix/StopRequestPosix.h"

namespace kelvara::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kDeadline{5};

struct ConnectionState {
    bool asked = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    bool usable = false;
    Clock::time_point deadline;
    ProblemReport report;
    bool unanswered = false;  // given up at a deadline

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
    ReportDisplay(name.empty() ? "no X display: DISPLAY is not set" : "cannot open X display '" + name + "'");
}

void ReportNoAnswer() { ReportDisplay("the X display '" + DisplayName() + "' did not answer within 5 seconds"); }

// A stop request ends the run: nothing about the display is said.
void GiveUp(WaitEnd why)
{
    ConnectionState& state = State();
    state.usable = false;
    switch (why) {
    case WaitEnd::Deadline:
        state.unanswered = true;
        ReportNoAnswer();
        break;
    case WaitEnd::None:
        ReportDisplay("the connection to the X display '" + DisplayName() + "' broke");
        break;
    case WaitEnd::Stop:
        break;
    }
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
        const Connected connected = ConnectBefore(state.deadline);
        switch (connected.outcome) {
        case Connected::Outcome::Connected:
            state.connection = connected.connection;
            state.screen = connected.screen;
            state.usable = true;
            break;
        case Connected::Outcome::NoAnswer:
            state.unanswered = true;
            ReportNoAnswer();
            break;
        case Connected::Outcome::Stopped:
            break;
        case Connected::Outcome::Failed:
            ReportCannotOpen();
            break;
        }
    }
    return state.usable ? state.connection : nullptr;
}

xcb_window_t RootWindow()
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(State().connection));
    for (int i = 0; i < State().screen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// A run that watches the screen lasts long, so the deadline counts from the
// moment each batch goes out, not from the connection's start. libxcb may
// write as requests queue, and waits for room when the server reads nothing.
RequestBatch::RequestBatch()
{
    if (xcb_connection_t* connection = Connection()) {
        State().deadline = Clock::now() + kDeadline;
        bound_.emplace(xcb_get_file_descriptor(connection), State().deadline);
    }
}

RequestBatch::~RequestBatch()
{
    if (!bound_) {
        return;
    }
    xcb_connection_t* connection = State().connection;
    xcb_flush(connection);
    const WaitEnd ended = bound_->ended();
    bound_.reset();
    if (xcb_connection_has_error(connection) != 0) {
        GiveUp(ended);
    }
    State().deadline = Clock::now() + kDeadline;
}

// xcb_poll_for_reply waits inside when a reply has arrived in part: the
// bound ends that wait too. The wait for a reply that has not come watches
// the stop requests beside the socket.
void* AwaitReply(unsigned int sequence)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return nullptr;
    }
    const int socket = xcb_get_file_descriptor(connection);
    const WaitBound bound(socket, State().deadline);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
            const bool broken = reply == nullptr && error == nullptr && xcb_connection_has_error(connection) != 0;
            std::free(error);
            if (broken) {
                GiveUp(bound.ended());
            }
            return reply;
        }
        if (xcb_connection_has_error(connection) != 0) {
            GiveUp(bound.ended());
            return nullptr;
        }
        const int left = MillisecondsLeft(State().deadline);
        if (left == 0) {
            GiveUp(WaitEnd::Deadline);
            return nullptr;
        }
        // poll skips a descriptor of -1.
        pollfd waits[] = {{socket, POLLIN, 0}, {StopRequestDescriptor(), POLLIN, 0}};
        const int ready = poll(waits, 2, left);
        if (ready < 0 && errno != EINTR) {
            GiveUp(bound.ended());
            return nullptr;
        }
        if (ready > 0 && waits[1].revents != 0) {
            GiveUp(WaitEnd::Stop);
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

bool DropQueuedEvents()
{
    xcb_connection_t* connection = Connection();
    bool dropped = false;
    while (connection != nullptr) {
        xcb_generic_event_t* event = xcb_poll_for_queued_event(connection);
        if (event == nullptr) {
            break;
        }
        std::free(event);
        dropped = true;
    }
    return dropped;
}

bool DropEvents()
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    const WaitBound bound(xcb_get_file_descriptor(connection), Clock::now() + kDeadline);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::free(event);
    }
    if (xcb_connection_has_error(connection) != 0) {
        GiveUp(bound.ended());
        return false;
    }
    return true;
}

bool GivenUpUnanswered() { return State().unanswered; }

void ReportSetMayFollow()
{
    std::fprintf(stderr, "kelvara: the Gamma Ramp may still be applied when the X display '%s' answers again\n",
                 DisplayName().c_str());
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

void ReportDisplay(const std::string& problem) { State().report.Say(problem); }

}  // namespace kelvara::x11
