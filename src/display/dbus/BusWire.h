#pragma once

// The D-Bus wire protocol by hand, as far as the report's profile line needs
// it: a connection to a bus's local socket with the EXTERNAL authentication,
// method calls with string arguments, and the replies read within their
// bounds. Loading sd-bus and connecting with it cost more than the rest of a
// run (bench/README.md); these few calls cost a small part of it.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::wire {

using Clock = std::chrono::steady_clock;

// Bigger messages are no answers to the calls made here.
constexpr std::size_t kLongestMessage = 1 << 17;

// What a message's header says; the views point into the message.
struct Header {
    bool little = true;
    unsigned char type = 0;         // 1 method call, 2 method return, 3 error, 4 signal
    std::uint32_t replySerial = 0;  // 0: none
    std::string_view errorName;     // an error's
    std::string_view signature;     // the body's; empty: no body
    std::size_t bodyStart = 0;
    std::size_t bodyLength = 0;
};

inline constexpr unsigned char kMethodReturn = 2;
inline constexpr unsigned char kError = 3;

// The whole length of a message from its first 16 bytes; none when they are
// not the start of a message or announce one longer than kLongestMessage.
std::optional<std::size_t> MessageLength(std::span<const unsigned char> fixed);

// The header of a whole message, as long as MessageLength says; none when
// the header is malformed.
std::optional<Header> ReadHeader(std::span<const unsigned char> message);

// The single value of a reply's body whose signature is `type` ("s", "o"),
// or "v" holding such a value when `inVariant`.
std::optional<std::string_view> ReadString(std::span<const unsigned char> message, const Header& header, char type,
                                           bool inVariant);

// The first object path of a reply whose body is a variant holding "ao";
// none when the array is empty or the body is not that.
std::optional<std::string_view> ReadFirstPathInVariant(std::span<const unsigned char> message, const Header& header);

enum class Outcome {
    Answered,
    Refused,  // an error reply, or the bus refused the connection
    NoBus,    // nothing listens at the address
    Deadline,
    Stop,     // a stop request (SIGINT, SIGTERM) came first
    Broken,   // the connection failed, or the bus sent what is no message
};

struct Reply {
    Outcome outcome = Outcome::Broken;
    std::vector<unsigned char> message;
    Header header;  // its views point into `message`, whose bytes stay where they are when moved
};

// One connection to a bus, each wait on it bounded by the deadline it is
// given and ended within a tenth of a second by a stop request.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the first of the D-Bus `address`'s local sockets that
    // takes the connection (unix:path= or unix:abstract=), authenticates and
    // says Hello, by `end`; a full listen queue is waited out to `end`.
    Outcome Open(const std::string& address, Clock::time_point end);

    // A method call with string arguments to `destination`, which must
    // already run: the bus is told not to start it, and says that it is not
    // there with an error.
    Reply Call(const char* destination, std::string_view path, const char* interface, const char* member,
               std::initializer_list<std::string_view> arguments, Clock::time_point end);

private:
    Outcome Send(const std::string& bytes, Clock::time_point end);
    Outcome Receive(Clock::time_point end);
    Outcome ReceiveMessage(Reply& reply, Clock::time_point end);

    int fd_ = -1;
    std::uint32_t serial_ = 0;
    std::vector<unsigned char> received_;  // what came and was not taken yet
};

}  // namespace kelvara::wire
