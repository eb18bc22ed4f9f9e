#pragma once

// The run's one connection to the X server that DISPLAY names. Every wait on
// it ends at a deadline: 5 s after the connection was first asked for, for
// its setup, and 5 s after a batch of requests went out, for their replies;
// and at once on a stop request. A server that does not answer by then, or a
// connection that breaks or is stopped, ends the connection's use for the
// rest of the run.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "display/x11/ConnectX11.h"
#include "display/x11/DeadlineX11.h"

namespace kelvara::x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The connection, opened on first use and closed when the process ends; null
// when there is none to use (no display, or it failed before). The first
// failure prints the run's one line about the display on standard error.
xcb_connection_t* Connection();

// The root window of the display's screen. Only with a connection.
xcb_window_t RootWindow();

// Requests queue while this lives and go to the server when it ends, with
// SIGPIPE held all the while (libxcb may write as it queues).
class RequestBatch {
public:
    RequestBatch();
    ~RequestBatch();
    RequestBatch(const RequestBatch&) = delete;
    RequestBatch& operator=(const RequestBatch&) = delete;

private:
    SigpipeHeld held_;
    std::optional<WaitBound> bound_;
};

// The reply to one request of a sent batch, waited for until the deadline.
// Null when the server answered with an error, or when there was no answer
// in time or the connection broke (those two reported, once).
void* AwaitReply(unsigned int sequence);

template <typename T, typename Cookie>
Reply<T> Await(Cookie cookie)
{
    return Reply<T>(static_cast<T*>(AwaitReply(cookie.sequence)));
}

// Whether a checked request without a reply was carried out; `sync` is a
// request with a reply sent after it, in the same batch.
bool AwaitDone(xcb_void_cookie_t request, unsigned int sync);

// The events are notifications only, taken in and dropped: the X11 layer
// reads the state it needs afresh.
// Drops the events that libxcb has read already, without reading more;
// whether there were any.
bool DropQueuedEvents();
// Drops every event that has come, reading what the server sent without
// waiting for more (an event that arrived in part is waited for until the
// deadline); false when the connection is or was broken.
bool DropEvents();

// Whether the connection was given up because the server did not answer in
// time: requests that went out may still be carried out when it does.
bool GivenUpUnanswered();

// Says on standard error that a set which went out before the server stopped
// answering may still be carried out.
void ReportSetMayFollow();

// True when a reply's own length covers everything up to `end`: libxcb
// trusts the server's counts, so lists are checked before they are read.
bool ReplyHolds(const void* reply, const void* end);

// DISPLAY, empty when it is not set.
std::string DisplayName();

// Prints the run's one line about the display on standard error ("kelvara: "
// and the problem), unless one was printed already.
void ReportDisplay(const std::string& problem);

}  // namespace kelvara::x11
