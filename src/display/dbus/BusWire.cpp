// The D-Bus wire protocol as far as the report's few calls need it. Every
// read of a received message is bounded by the message, and every wait by
// the deadline it is given and the stop requests.
#include "display/dbus/BusWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "display/posix/StopRequestPosix.h"

namespace kelvara::wire {

namespace {

constexpr unsigned char kMethodCall = 1;
constexpr unsigned char kNoAutoStart = 2;
constexpr unsigned char kErrorNameField = 4;
constexpr unsigned char kReplySerialField = 5;
constexpr unsigned char kSignatureField = 8;
constexpr std::size_t kFixedHeader = 16;
// The answer to AUTH is one short line.
constexpr std::size_t kLongestLine = 512;
// A stop request ends a wait within this.
constexpr auto kSlice = std::chrono::milliseconds(100);
// How often a full listen queue is tried again.
constexpr auto kQueueRetry = std::chrono::milliseconds(10);

std::size_t AlignUp(std::size_t at, std::size_t to) { return (at + to - 1) / to * to; }

// Reads the values of [at, limit) of a message in order, aligned as D-Bus
// aligns them (from the message's start). No read passes the limit.
class Cursor {
public:
    Cursor(std::span<const unsigned char> message, std::size_t at, std::size_t limit, bool little)
        : message_(message), limit_(std::min(limit, message.size())), at_(std::min(at, limit_)), little_(little)
    {
    }
    std::size_t at() const { return at_; }

    bool Align(std::size_t to)
    {
        const std::size_t aligned = AlignUp(at_, to);
        if (aligned > limit_) {
            return false;
        }
        at_ = aligned;
        return true;
    }
    std::optional<unsigned char> Byte()
    {
        if (at_ >= limit_) {
            return std::nullopt;
        }
        return message_[at_++];
    }
    std::optional<std::uint32_t> Uint32()
    {
        if (!Align(4) || limit_ - at_ < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | message_[at_ + (little_ ? 3 - i : i)];
        }
        at_ += 4;
        return value;
    }
    std::optional<std::string_view> String()
    {
        const std::optional<std::uint32_t> length = Uint32();
        return length ? Text(*length) : std::nullopt;
    }
    std::optional<std::string_view> Signature()
    {
        const std::optional<unsigned char> length = Byte();
        return length ? Text(*length) : std::nullopt;
    }
    // A value of a basic type, passed over.
    bool Skip(char type)
    {
        switch (type) {
        case 'y':
            return Byte().has_value();
        case 'b':
        case 'i':
        case 'u':
        case 'h':
            return Uint32().has_value();
        case 'n':
        case 'q':
            return Bytes(2);
        case 'x':
        case 't':
        case 'd':
            return Bytes(8);
        case 's':
        case 'o':
            return String().has_value();
        case 'g':
            return Signature().has_value();
        default:
            return false;
        }
    }

private:
    bool Bytes(std::size_t size)
    {
        if (!Align(size) || limit_ - at_ < size) {
            return false;
        }
        at_ += size;
        return true;
    }
    // `length` bytes without a NUL, then a NUL.
    std::optional<std::string_view> Text(std::size_t length)
    {
        if (length >= limit_ - at_ || message_[at_ + length] != 0) {
            return std::nullopt;
        }
        const std::string_view text(reinterpret_cast<const char*>(message_.data() + at_), length);
        if (text.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        at_ += length + 1;
        return text;
    }

    std::span<const unsigned char> message_;
    std::size_t limit_;
    std::size_t at_;
    bool little_;
};

// A method call, written in little-endian order.
class Writer {
public:
    void Align(std::size_t to) { bytes.resize(AlignUp(bytes.size(), to), '\0'); }
    void Byte(unsigned char value) { bytes.push_back(static_cast<char>(value)); }
    void Uint32(std::uint32_t value)
    {
        Align(4);
        for (int shift = 0; shift < 32; shift += 8) {
            Byte(static_cast<unsigned char>(value >> shift));
        }
    }
    void String(std::string_view text)
    {
        Uint32(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
        bytes.push_back('\0');
    }
    void Signature(std::string_view text)
    {
        Byte(static_cast<unsigned char>(text.size()));
        bytes.append(text);
        bytes.push_back('\0');
    }
    void Field(unsigned char code, char type, std::string_view value)
    {
        Align(8);
        Byte(code);
        Signature(std::string_view(&type, 1));
        type == 'g' ? Signature(value) : String(value);
    }

    std::string bytes;
};

std::string MethodCall(std::uint32_t serial, const char* destination, std::string_view path, const char* interface,
                       const char* member, std::initializer_list<std::string_view> arguments)
{
    Writer body;
    for (const std::string_view argument : arguments) {
        body.String(argument);
    }
    Writer fields;
    fields.Field(1, 'o', path);
    fields.Field(2, 's', interface);
    fields.Field(3, 's', member);
    fields.Field(6, 's', destination);
    if (arguments.size() > 0) {
        fields.Field(kSignatureField, 'g', std::string(arguments.size(), 's'));
    }
    Writer message;
    message.Byte('l');
    message.Byte(kMethodCall);
    message.Byte(kNoAutoStart);
    message.Byte(1);
    message.Uint32(static_cast<std::uint32_t>(body.bytes.size()));
    message.Uint32(serial);
    message.Uint32(static_cast<std::uint32_t>(fields.bytes.size()));
    message.bytes += fields.bytes;
    message.Align(8);
    message.bytes += body.bytes;
    return message.bytes;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// The socket address of one unix: entry of a D-Bus address; the address
// escapes bytes as %XX.
std::optional<sockaddr_un> SocketAddress(std::string_view entry, socklen_t& length)
{
    if (!entry.starts_with("unix:")) {
        return std::nullopt;
    }
    std::string_view rest = entry.substr(5);
    std::string_view escaped;
    bool abstract = false;
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find(','));
        rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view();
        if (pair.starts_with("path=") || pair.starts_with("abstract=")) {
            abstract = pair.starts_with("abstract=");
            escaped = pair.substr(pair.find('=') + 1);
        }
    }
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const int high = i + 2 < escaped.size() && escaped[i] == '%' ? HexDigit(escaped[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(escaped[i + 2]) : -1;
        if (low >= 0) {
            path.push_back(static_cast<char>(high * 16 + low));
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

// Waits for `events` on `fd` a slice at most, or with no descriptor lets
// the slice pass. Answered: the descriptor is ready, or the slice is over.
Outcome Wait(int fd, short events, Clock::time_point end, Clock::duration slice)
{
    if (StopRequestPending()) {
        return Outcome::Stop;
    }
    const Clock::duration left = end - Clock::now();
    if (left <= Clock::duration::zero()) {
        return Outcome::Deadline;
    }
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::min(left, slice)).count();
    pollfd one{fd, events, 0};
    const int ready = poll(&one, fd >= 0 ? 1 : 0, static_cast<int>(milliseconds));
    return ready < 0 && errno != EINTR ? Outcome::Broken : Outcome::Answered;
}

// A socket whose listener's queue is full takes no connection and gives no
// event when it could: the connect is tried again until the deadline.
Outcome ConnectWithin(int fd, const sockaddr_un& address, socklen_t length, Clock::time_point end)
{
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            return Outcome::Answered;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EINPROGRESS) {
            Outcome waited = Outcome::Answered;
            pollfd one{fd, POLLOUT, 0};
            while (poll(&one, 1, 0) == 0 && (waited = Wait(fd, POLLOUT, end, kSlice)) == Outcome::Answered) {
            }
            int error = 0;
            socklen_t size = sizeof error;
            if (waited != Outcome::Answered) {
                return waited;
            }
            return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? Outcome::Answered
                                                                                          : Outcome::NoBus;
        }
        if (errno != EAGAIN) {
            return Outcome::NoBus;
        }
        if (const Outcome waited = Wait(-1, 0, end, kQueueRetry); waited != Outcome::Answered) {
            return waited;
        }
    }
}

std::string HexOfUid()
{
    std::string hex;
    for (const char digit : std::to_string(getuid())) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(digit));
        hex += pair;
    }
    return hex;
}

}  // namespace

std::optional<std::size_t> MessageLength(std::span<const unsigned char> fixed)
{
    if (fixed.size() < kFixedHeader || (fixed[0] != 'l' && fixed[0] != 'B') || fixed[3] != 1) {
        return std::nullopt;
    }
    Cursor cursor(fixed, 4, kFixedHeader, fixed[0] == 'l');
    const std::uint32_t bodyLength = *cursor.Uint32();
    cursor.Uint32();  // the serial
    const std::uint32_t fieldsLength = *cursor.Uint32();
    if (bodyLength > kLongestMessage || fieldsLength > kLongestMessage) {
        return std::nullopt;
    }
    const std::size_t length = AlignUp(kFixedHeader + fieldsLength, 8) + bodyLength;
    return length <= kLongestMessage ? std::optional<std::size_t>(length) : std::nullopt;
}

std::optional<Header> ReadHeader(std::span<const unsigned char> message)
{
    const std::optional<std::size_t> length = MessageLength(message);
    if (!length || message.size() < *length) {
        return std::nullopt;
    }
    Header header;
    header.little = message[0] == 'l';
    header.type = message[1];
    Cursor fixed(message, 12, kFixedHeader, header.little);
    const std::size_t fieldsEnd = kFixedHeader + *fixed.Uint32();
    header.bodyStart = AlignUp(fieldsEnd, 8);
    header.bodyLength = *length - header.bodyStart;
    Cursor fields(message, kFixedHeader, fieldsEnd, header.little);
    while (fields.at() < fieldsEnd) {
        if (!fields.Align(8)) {
            return std::nullopt;
        }
        const std::optional<unsigned char> code = fields.Byte();
        const std::optional<std::string_view> type = fields.Signature();
        if (!code || !type || type->size() != 1) {
            return std::nullopt;
        }
        const char kind = type->front();
        std::optional<std::string_view> text;
        std::optional<std::uint32_t> number;
        switch (*code) {
        case kErrorNameField:
            if (kind != 's' || !(text = fields.String())) {
                return std::nullopt;
            }
            header.errorName = *text;
            break;
        case kReplySerialField:
            if (kind != 'u' || !(number = fields.Uint32())) {
                return std::nullopt;
            }
            header.replySerial = *number;
            break;
        case kSignatureField:
            if (kind != 'g' || !(text = fields.Signature())) {
                return std::nullopt;
            }
            header.signature = *text;
            break;
        default:
            if (!fields.Skip(kind)) {
                return std::nullopt;
            }
        }
    }
    return header;
}

std::optional<std::string_view> ReadString(std::span<const unsigned char> message, const Header& header, char type,
                                           bool inVariant)
{
    const std::string_view expected(&type, 1);
    if (header.signature != (inVariant ? "v" : expected)) {
        return std::nullopt;
    }
    Cursor body(message, header.bodyStart, header.bodyStart + header.bodyLength, header.little);
    if (inVariant && body.Signature() != expected) {
        return std::nullopt;
    }
    return body.String();
}

std::optional<std::string_view> ReadFirstPathInVariant(std::span<const unsigned char> message, const Header& header)
{
    if (header.signature != "v") {
        return std::nullopt;
    }
    Cursor body(message, header.bodyStart, header.bodyStart + header.bodyLength, header.little);
    if (body.Signature() != "ao") {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> bytes = body.Uint32();
    if (!bytes || *bytes == 0) {
        return std::nullopt;
    }
    Cursor array(message, body.at(), body.at() + *bytes, header.little);
    return array.String();
}

Connection::~Connection()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

Outcome Connection::Open(const std::string& address, Clock::time_point end)
{
    std::string_view entries = address;
    while (fd_ < 0 && !entries.empty()) {
        const std::string_view entry = entries.substr(0, entries.find(';'));
        entries = entry.size() < entries.size() ? entries.substr(entry.size() + 1) : std::string_view();
        socklen_t length = 0;
        const std::optional<sockaddr_un> socketAddress = SocketAddress(entry, length);
        if (!socketAddress) {
            continue;
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return Outcome::Broken;
        }
        const Outcome connected = ConnectWithin(fd, *socketAddress, length, end);
        if (connected == Outcome::Answered) {
            fd_ = fd;
        } else {
            close(fd);
            if (connected != Outcome::NoBus) {
                return connected;
            }
        }
    }
    if (fd_ < 0) {
        return Outcome::NoBus;
    }
    // BEGIN goes with AUTH, as sd-bus sends it: the bus takes it once it has said OK.
    if (const Outcome sent = Send(std::string(1, '\0') + "AUTH EXTERNAL " + HexOfUid() + "\r\nBEGIN\r\n", end);
        sent != Outcome::Answered) {
        return sent;
    }
    const std::string_view lineEnd = "\r\n";
    auto found = received_.end();
    while ((found = std::search(received_.begin(), received_.end(), lineEnd.begin(), lineEnd.end())) ==
           received_.end()) {
        if (received_.size() > kLongestLine) {
            return Outcome::Broken;
        }
        if (const Outcome got = Receive(end); got != Outcome::Answered) {
            return got;
        }
    }
    if (!std::string_view(reinterpret_cast<const char*>(received_.data()), received_.size()).starts_with("OK ")) {
        return Outcome::Refused;
    }
    received_.erase(received_.begin(), found + 2);
    // Hello's reply is passed over with the messages that are no reply to a call.
    return Send(MethodCall(++serial_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                           {}),
                end);
}

Reply Connection::Call(const char* destination, std::string_view path, const char* interface, const char* member,
                       std::initializer_list<std::string_view> arguments, Clock::time_point end)
{
    Reply reply;
    for (const std::string_view argument : arguments) {
        if (argument.find('\0') != std::string_view::npos) {
            reply.outcome = Outcome::Refused;  // the bus would take it for a broken message
            return reply;
        }
    }
    const std::uint32_t serial = ++serial_;
    if ((reply.outcome = Send(MethodCall(serial, destination, path, interface, member, arguments), end)) !=
        Outcome::Answered) {
        return reply;
    }
    // The bus's own messages (Hello's reply, NameAcquired) come first.
    while ((reply.outcome = ReceiveMessage(reply, end)) == Outcome::Answered) {
        if (reply.header.replySerial == serial) {
            reply.outcome = reply.header.type == kMethodReturn ? Outcome::Answered
                            : reply.header.type == kError      ? Outcome::Refused
                                                               : Outcome::Broken;
            return reply;
        }
        // Messages that keep coming must not hold the deadline off.
        if (Clock::now() >= end) {
            reply.outcome = Outcome::Deadline;
            return reply;
        }
    }
    return reply;
}

Outcome Connection::Send(const std::string& bytes, Clock::time_point end)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
        } else if (done < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (const Outcome waited = Wait(fd_, POLLOUT, end, kSlice); waited != Outcome::Answered) {
                return waited;
            }
        } else {
            return Outcome::Broken;
        }
    }
    return Outcome::Answered;
}

Outcome Connection::Receive(Clock::time_point end)
{
    for (;;) {
        unsigned char chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            received_.insert(received_.end(), chunk, chunk + got);
            return Outcome::Answered;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return Outcome::Broken;
        }
        if (const Outcome waited = Wait(fd_, POLLIN, end, kSlice); waited != Outcome::Answered) {
            return waited;
        }
    }
}

Outcome Connection::ReceiveMessage(Reply& reply, Clock::time_point end)
{
    std::optional<std::size_t> length;
    while (!(length = MessageLength(received_)) || received_.size() < *length) {
        if (received_.size() >= kFixedHeader && !length) {
            return Outcome::Broken;
        }
        if (const Outcome got = Receive(end); got != Outcome::Answered) {
            return got;
        }
    }
    const auto messageEnd = received_.begin() + static_cast<std::ptrdiff_t>(*length);
    reply.message.assign(received_.begin(), messageEnd);
    received_.erase(received_.begin(), messageEnd);
    const std::optional<Header> header = ReadHeader(reply.message);
    if (!header) {
        return Outcome::Broken;
    }
    reply.header = *header;
    return Outcome::Answered;
}

}  // namespace kelvara::wire
