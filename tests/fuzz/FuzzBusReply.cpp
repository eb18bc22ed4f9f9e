// A bus's bytes as the profile line's connection reads them: the message's
// length from its first 16 bytes, its header, and each of the reply readers
// on its body. Whatever the bytes, every read stays within the message
// (AddressSanitizer sees the input's end) and what is read is a string
// without NUL within the message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "display/dbus/BusWire.h"

namespace {

void CheckWithin(std::span<const std::uint8_t> message, std::optional<std::string_view> text)
{
    if (!text || text->empty()) {
        return;  // an empty view may point nowhere
    }
    const auto* begin = reinterpret_cast<const char*>(message.data());
    if (text->data() < begin || text->data() + text->size() > begin + message.size() ||
        text->find('\0') != std::string_view::npos) {
        std::fprintf(stderr, "a string read outside the message or with a NUL\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelvara::wire;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<std::size_t> length = MessageLength(bytes);
    if (!length || *length > size) {
        return 0;
    }
    const std::span<const std::uint8_t> message = bytes.first(*length);
    const std::optional<Header> header = ReadHeader(message);
    if (!header) {
        return 0;
    }
    if (header->bodyStart + header->bodyLength != message.size()) {
        std::fprintf(stderr, "the body does not end with the message\n");
        std::abort();
    }
    CheckWithin(message, header->errorName);
    CheckWithin(message, header->signature);
    CheckWithin(message, ReadString(message, *header, 'o', false));
    CheckWithin(message, ReadString(message, *header, 's', true));
    CheckWithin(message, ReadFirstPathInVariant(message, *header));
    return 0;
}
