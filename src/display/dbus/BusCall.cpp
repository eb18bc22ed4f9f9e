#include "display/dbus/BusCall.h"

#include <poll.h>

#include <cerrno>

#include "common/WorkWhileWaiting.h"
#include "display/posix/StopRequestPosix.h"

namespace kelvara::bus {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long, so that a stop request ends one soon.
constexpr auto kSlice = std::chrono::milliseconds(100);
// How often a bus whose listen queue is full is tried again.
constexpr auto kQueueRetry = std::chrono::milliseconds(10);

struct Pending {
    bool answered = false;
    Message reply;
};

int TakeReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto* pending = static_cast<Pending*>(userdata);
    pending->answered = true;
    pending->reply.reset(SdBus().message_ref(reply));
    return 1;
}

std::uint64_t Microseconds(Clock::duration duration)
{
    return static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::microseconds>(duration).count());
}

CallResult Ended(CallEnd end)
{
    CallResult result;
    result.end = end;
    return result;
}

CallResult ResultOf(Message reply)
{
    CallResult result;
    const sd_bus_error* error = SdBus().message_get_error(reply.get());
    if (error != nullptr) {
        result.end = CallEnd::Refused;
        result.errorName = error->name != nullptr ? error->name : "";
        result.errorMessage = error->message != nullptr ? error->message : result.errorName;
    } else {
        result.end = CallEnd::Answered;
    }
    result.reply = std::move(reply);
    return result;
}

}  // namespace

int OpenBus(int (*open)(sd_bus**), sd_bus** bus, std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        const int opened = open(bus);
        if (opened != -EAGAIN || StopRequestPending() || Clock::now() >= end) {
            return opened;
        }
        poll(nullptr, 0, static_cast<int>(kQueueRetry.count()));
    }
}

Message NewCall(sd_bus* bus, const char* service, const char* path, const char* interface, const char* member)
{
    sd_bus_message* call = nullptr;
    if (SdBus().message_new_method_call(bus, &call, service, path, interface, member) < 0) {
        return nullptr;
    }
    Message owned(call);
    SdBus().message_set_auto_start(call, 0);
    return owned;
}

CallResult Call(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds deadline)
{
    if (call == nullptr) {
        return {};
    }
    const Clock::time_point end = Clock::now() + deadline;
    Pending pending;
    sd_bus_slot* raw = nullptr;
    // sd-bus's own timeout falls later: this loop's deadline decides.
    if (SdBus().call_async(bus, &raw, call, TakeReply, &pending, Microseconds(deadline + kSlice * 2)) < 0) {
        return {};
    }
    const Slot slot(raw);
    while (!pending.answered) {
        if (StopRequestPending()) {
            return Ended(CallEnd::Stop);
        }
        const int processed = SdBus().process(bus, nullptr);
        if (processed < 0) {
            return {};
        }
        const Clock::duration left = end - Clock::now();
        if (left <= Clock::duration::zero()) {
            return Ended(CallEnd::Deadline);
        }
        // A stream of other messages must not hold the deadline off.
        if (processed > 0) {
            continue;
        }
        // The call is sent: the run's work that waits for no answer is done while the service works.
        DoWorkWhileWaiting();
        const int waited = SdBus().wait(bus, Microseconds(std::min<Clock::duration>(left, kSlice)));
        if (waited < 0 && waited != -EINTR) {
            return {};
        }
    }
    // Signals that came with the reply are taken in now: the descriptor
    // would not wake a wait for what sd-bus has read already.
    if (!Dispatch(bus)) {
        return {};
    }
    return ResultOf(std::move(pending.reply));
}

bool Dispatch(sd_bus* bus)
{
    for (;;) {
        const int processed = SdBus().process(bus, nullptr);
        if (processed < 0) {
            return false;
        }
        if (processed == 0) {
            return true;
        }
    }
}

}  // namespace kelvara::bus
