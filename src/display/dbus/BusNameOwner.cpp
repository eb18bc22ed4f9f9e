// The D-Bus wire protocol as far as one NameHasOwner call needs it: the
// EXTERNAL authentication, two method calls (Hello, which the bus wants
// first, and NameHasOwner) and the replies' headers.
#include "display/dbus/BusNameOwner.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace kelvara {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kHelloSerial = 1;
constexpr std::uint32_t kAskSerial = 2;
constexpr unsigned char kMethodCall = 1;
constexpr unsigned char kMethodReturn = 2;
constexpr unsigned char kNoAutoStart = 2;
constexpr unsigned char kReplySerialField = 5;
// Bigger replies are not the bus's answers to these calls.
constexpr std::uint32_t kLongestMessage = 1 << 16;

class Socket {
public:
    Socket() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The socket of the first address when it is a local one; the D-Bus
// address escapes bytes as %XX.
std::optional<sockaddr_un> SocketAddress(const std::string& address, socklen_t& length)
{
    const std::string first = address.substr(0, address.find(';'));
    const bool abstract = first.starts_with("unix:abstract=");
    if (!first.starts_with("unix:path=") && !abstract) {
        return std::nullopt;
    }
    const std::string escaped = first.substr(first.find('=') + 1, first.find(',') - first.find('=') - 1);
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        unsigned int byte = 0;
        if (escaped[i] == '%' && i + 2 < escaped.size() && std::sscanf(escaped.c_str() + i + 1, "%2x", &byte) == 1) {
            path.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            path.push_back(escaped[i]);
        }
    }
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof socketAddress.sun_path) {
        return std::nullopt;
    }
    std::memcpy(socketAddress.sun_path + offset, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return socketAddress;
}

// A message in the host's (little-endian on the machines D-Bus runs on
// here: 'l') byte order.
class Writer {
public:
    void Align(std::size_t to)
    {
        while (bytes.size() % to != 0) {
            bytes.push_back(0);
        }
    }
    void Byte(unsigned char value) { bytes.push_back(value); }
    void Uint32(std::uint32_t value)
    {
        Align(4);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    void String(const std::string& text)
    {
        Uint32(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void Signature(const std::string& text)
    {
        Byte(static_cast<unsigned char>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void Field(unsigned char code, char type, const std::string& value)
    {
        Align(8);
        Byte(code);
        Signature(std::string(1, type));
        type == 'g' ? Signature(value) : String(value);
    }
    void PutUint32At(std::size_t at, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes[at++] = static_cast<unsigned char>(value >> shift);
        }
    }

    std::vector<unsigned char> bytes;
};

// A call of the bus itself, with one string argument or none.
std::vector<unsigned char> BusCall(std::uint32_t serial, const char* member, const std::string* argument)
{
    Writer body;
    if (argument != nullptr) {
        body.String(*argument);
    }
    Writer message;
    message.Byte('l');
    message.Byte(kMethodCall);
    message.Byte(kNoAutoStart);
    message.Byte(1);
    message.Uint32(static_cast<std::uint32_t>(body.bytes.size()));
    message.Uint32(serial);
    message.Uint32(0);  // the fields' length, put in below
    const std::size_t fieldsStart = message.bytes.size();
    message.Field(1, 'o', "/org/freedesktop/DBus");
    message.Field(2, 's', "org.freedesktop.DBus");
    message.Field(3, 's', member);
    message.Field(6, 's', "org.freedesktop.DBus");
    if (argument != nullptr) {
        message.Field(8, 'g', "s");
    }
    message.PutUint32At(12, static_cast<std::uint32_t>(message.bytes.size() - fieldsStart));
    message.Align(8);
    message.bytes.insert(message.bytes.end(), body.bytes.begin(), body.bytes.end());
    return message.bytes;
}

bool WaitFor(int fd, short events, Clock::time_point end)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd one{fd, events, 0};
    return left > 0 && poll(&one, 1, static_cast<int>(left)) == 1 && (one.revents & events) != 0;
}

bool SendAll(int fd, const std::vector<unsigned char>& bytes, Clock::time_point end)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(fd, POLLOUT, end)) {
            return false;
        }
        const ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

bool ReceiveExactly(int fd, unsigned char* into, std::size_t count, Clock::time_point end)
{
    std::size_t got = 0;
    while (got < count) {
        if (!WaitFor(fd, POLLIN, end)) {
            return false;
        }
        const ssize_t done = recv(fd, into + got, count - got, 0);
        if (done <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(done);
    }
    return true;
}

// Reads one byte at a time up to the line's end: the answer to AUTH.
std::optional<std::string> ReceiveLine(int fd, Clock::time_point end)
{
    std::string line;
    while (!line.ends_with("\r\n") && line.size() < 512) {
        unsigned char byte = 0;
        if (!ReceiveExactly(fd, &byte, 1, end)) {
            return std::nullopt;
        }
        line.push_back(static_cast<char>(byte));
    }
    return line;
}

std::uint32_t Uint32At(const std::vector<unsigned char>& bytes, std::size_t at, bool little)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char byte = bytes[at + static_cast<std::size_t>(little ? 3 - i : i)];
        value = (value << 8) | byte;
    }
    return value;
}

// The REPLY_SERIAL field of a message's header, 0 when it has none.
std::uint32_t ReplySerial(const std::vector<unsigned char>& message, std::size_t fieldsEnd, bool little)
{
    std::size_t at = 16;
    while (at < fieldsEnd) {
        at = (at + 7) / 8 * 8;
        if (at + 3 > fieldsEnd) {
            return 0;
        }
        const unsigned char code = message[at];
        const std::size_t signatureLength = message[at + 1];
        const char type = static_cast<char>(message[at + 2]);
        at += 2 + signatureLength + 1;
        if (type == 'u' || type == 's' || type == 'o') {
            at = (at + 3) / 4 * 4;
            if (at + 4 > fieldsEnd) {
                return 0;
            }
            const std::uint32_t value = Uint32At(message, at, little);
            if (type == 'u' && code == kReplySerialField) {
                return value;
            }
            at += 4 + (type == 'u' ? 0 : value + 1);
        } else if (type == 'g') {
            at += 1 + std::size_t{message[at]} + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

}  // namespace

NameOwner AskNameOwner(const std::string& address, const std::string& name, std::chrono::milliseconds deadline)
{
    const Clock::time_point end = Clock::now() + deadline;
    socklen_t length = 0;
    const std::optional<sockaddr_un> socketAddress = SocketAddress(address, length);
    const Socket bus;
    if (!socketAddress || bus.fd() < 0) {
        return NameOwner::Unknown;
    }
    if (connect(bus.fd(), reinterpret_cast<const sockaddr*>(&*socketAddress), length) != 0) {
        return NameOwner::NotOwned;  // no bus, so no service on it
    }
    std::string uid;
    for (const char digit : std::to_string(getuid())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
        uid += hex;
    }
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (!SendAll(bus.fd(), std::vector<unsigned char>(auth.begin(), auth.end()), end)) {
        return NameOwner::NotOwned;
    }
    const std::optional<std::string> answer = ReceiveLine(bus.fd(), end);
    if (!answer) {
        return NameOwner::NotOwned;
    }
    if (!answer->starts_with("OK ")) {
        return NameOwner::Unknown;
    }
    const std::string begin = "BEGIN\r\n";
    std::vector<unsigned char> calls(begin.begin(), begin.end());
    const std::vector<unsigned char> hello = BusCall(kHelloSerial, "Hello", nullptr);
    const std::vector<unsigned char> ask = BusCall(kAskSerial, "NameHasOwner", &name);
    calls.insert(calls.end(), hello.begin(), hello.end());
    calls.insert(calls.end(), ask.begin(), ask.end());
    if (!SendAll(bus.fd(), calls, end)) {
        return NameOwner::NotOwned;
    }
    // The Hello reply and the NameAcquired signal come first.
    for (;;) {
        std::vector<unsigned char> message(16);
        if (!ReceiveExactly(bus.fd(), message.data(), 16, end)) {
            return NameOwner::NotOwned;
        }
        const bool little = message[0] == 'l';
        const std::uint32_t bodyLength = Uint32At(message, 4, little);
        const std::uint32_t fieldsLength = Uint32At(message, 12, little);
        if (bodyLength > kLongestMessage || fieldsLength > kLongestMessage) {
            return NameOwner::Unknown;
        }
        const std::size_t fieldsEnd = 16 + fieldsLength;
        const std::size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
        message.resize(bodyStart + bodyLength);
        if (!ReceiveExactly(bus.fd(), message.data() + 16, message.size() - 16, end)) {
            return NameOwner::NotOwned;
        }
        if (ReplySerial(message, fieldsEnd, little) != kAskSerial) {
            continue;
        }
        if (message[1] == kMethodReturn && bodyLength >= 4) {
            return Uint32At(message, bodyStart, little) != 0 ? NameOwner::Owned : NameOwner::NotOwned;
        }
        return NameOwner::Unknown;
    }
}

}  // namespace kelvara
