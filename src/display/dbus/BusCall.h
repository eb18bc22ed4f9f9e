#pragma once

// Method calls over sd-bus that end at a deadline, and at once (within a
// tenth of a second) on a stop request, whatever the service does. The
// library must have been loaded (LoadSdBus) before any of these is called.
#include <chrono>
#include <memory>
#include <string>

#include "display/dbus/SdBusLibrary.h"

namespace kelvara::bus {

// Without a flush: sd_bus_flush waits without a timeout, and nothing needs
// to go out once a reply came or a call was given up.
struct BusUnref {
    void operator()(sd_bus* bus) const { SdBus().close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { SdBus().message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { SdBus().slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

enum class CallEnd {
    Answered,
    Refused,   // an error reply: `errorName` and `errorMessage` say which
    Deadline,  // no reply in time
    Stop,      // a stop request came first
    Broken,    // the connection failed
};

struct CallResult {
    CallEnd end = CallEnd::Broken;
    Message reply;
    std::string errorName;
    std::string errorMessage;
};

// Connects with `open` (sd_bus_open_user or sd_bus_open_system), as sd-bus
// answers it. A bus whose listen queue is full takes no connection and
// gives no event when it could (-EAGAIN): the connect is tried again until
// `deadline` has passed or a stop request comes.
int OpenBus(int (*open)(sd_bus**), sd_bus** bus, std::chrono::milliseconds deadline);

// A method call to `service`, which must already run: the bus is told not
// to start it, so that a run never waits for a service to come up.
Message NewCall(sd_bus* bus, const char* service, const char* path, const char* interface, const char* member);

// Sends `call` and waits for its answer until `deadline` has passed.
CallResult Call(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds deadline);

// Takes in what has come without waiting; false once the connection broke.
bool Dispatch(sd_bus* bus);

}  // namespace kelvara::bus
