/*
 * Turns a message into bytes plus a list of borrowed descriptors, and received bytes back into a
 * message. encode() writes a header, then the values, then the regions, and checks the total size
 * last. decode() walks the same layout through a Reader, which shrinks its view as it reads and
 * refuses to go past the end. Both directions share the Kind numbers and the field widths, so a
 * change to one must be matched in the other.
 */
#include "platform/ipc/Message.h"

#include <cerrno>
#include <cstring>

#include "platform/ipc/SocketAddress.h"

namespace orvo {

namespace {

// These numbers go on the wire, so reordering them or inserting one in the middle breaks peers
// built with the old values.
enum Kind : std::uint8_t { kInteger = 1, kUnsigned, kReal, kBool, kText, kData, kRegion };

void put(std::string& out, const void* bytes, std::size_t size) {
    out.append(static_cast<const char*>(bytes), size);
}
// Copies the value's memory as it is, so the argument's type sets the width on the wire. Sizes are
// cast to a fixed 32 bits by the callers for this reason.
template <typename T>
void putNumber(std::string& out, T value) {
    put(out, &value, sizeof value);
}

Status encodeValue(std::string& out, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Integer:
            out.push_back(kInteger);
            putNumber(out, *value.asInteger());
            return Status::success();
        case Value::Kind::Unsigned:
            out.push_back(kUnsigned);
            putNumber(out, *value.unsignedValue());
            return Status::success();
        case Value::Kind::Real:
            out.push_back(kReal);
            putNumber(out, *value.asReal());
            return Status::success();
        case Value::Kind::Bool:
            out.push_back(kBool);
            out.push_back(*value.asBool() ? 1 : 0);
            return Status::success();
        case Value::Kind::Text:
            out.push_back(kText);
            // The cast cannot put a wrapped length on the wire: a text that large also takes the
            // total over kMaxBytes, and encode() refuses it.
            putNumber(out, static_cast<std::uint32_t>(value.text()->size()));
            out.append(*value.text());
            return Status::success();
        case Value::Kind::Data:
            out.push_back(kData);
            putNumber(out, static_cast<std::uint32_t>(value.data()->size()));
            put(out, value.data()->data(), value.data()->size());
            return Status::success();
        default:
            return posixError(EINVAL, "a message value of this kind cannot be sent");
    }
}

// Reads the wire form with every bound checked.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // A failed read consumes nothing and leaves the output untouched.
    bool take(void* out, std::size_t size) {
        if (bytes_.size() < size) {
            return false;
        }
        std::memcpy(out, bytes_.data(), size);
        bytes_.remove_prefix(size);
        return true;
    }
    template <typename T>
    bool number(T& out) {
        return take(&out, sizeof out);
    }
    // The size comes from the peer and is compared with what is left before any memory is
    // allocated, so a claimed length of 4 billion in a short message costs nothing.
    bool text(std::size_t size, std::string& out) {
        if (bytes_.size() < size) {
            return false;
        }
        out.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    bool atEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

bool decodeValue(Reader& in, std::uint8_t kind, Value& out) {
    switch (kind) {
        case kInteger: {
            std::int64_t v = 0;
            // The comma expression assigns the output only after a successful read and then yields
            // true.
            return in.number(v) && (out = Value(static_cast<long long>(v)), true);
        }
        case kUnsigned: {
            std::uint64_t v = 0;
            return in.number(v) && (out = Value(static_cast<unsigned long long>(v)), true);
        }
        case kReal: {
            double v = 0;
            return in.number(v) && (out = Value(v), true);
        }
        case kBool: {
            std::uint8_t v = 0;
            // A bool has just two encodings; a byte of 2 is refused, not read as true.
            return in.number(v) && v <= 1 && (out = Value(v == 1), true);
        }
        case kText:
        case kData: {
            std::uint32_t size = 0;
            std::string bytes;
            if (!in.number(size) || !in.text(size, bytes)) {
                return false;
            }
            out = kind == kText ? Value(std::move(bytes)) : Value(Data(bytes.begin(), bytes.end()));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// For example, one value "a" = true gives "ORVM", the count 1 in four bytes, key length 1, "a",
// kind 4 and the byte 1: 12 bytes in all. The descriptors are only borrowed, so the message must
// outlive the sendmsg that passes them.
Result<Message::Encoded> Message::encode() const {
    if (values.size() + regions.size() > kMaxEntries || regions.size() > kMaxRegions) {
        return posixError(EINVAL, "too many message entries");
    }
    Encoded encoded;
    encoded.bytes = "ORVM";
    putNumber(encoded.bytes, static_cast<std::uint32_t>(values.size() + regions.size()));
    // The length must fit one byte, so callers check for 1 to 255 first.
    auto putKey = [&](const std::string& key) {
        encoded.bytes.push_back(static_cast<char>(key.size()));
        encoded.bytes.append(key);
    };
    for (const auto& [key, value] : values) {
        if (key.empty() || key.size() > 255) {
            return posixError(EINVAL, "message key");
        }
        putKey(key);
        if (auto status = encodeValue(encoded.bytes, value); !status) {
            return status.error();
        }
    }
    for (const auto& [key, region] : regions) {
        if (key.empty() || key.size() > 255 || !region.valid()) {
            return posixError(EINVAL, "message region");
        }
        putKey(key);
        encoded.bytes.push_back(kRegion);
        // The index is the region's place in the descriptor list, read before the push: the first
        // region gets 0, the second 1. The list must be passed in this order.
        putNumber(encoded.bytes, static_cast<std::uint32_t>(encoded.descriptors.size()));
        encoded.descriptors.push_back(region.get());
    }
    if (encoded.bytes.size() > kMaxBytes) {
        return posixError(EINVAL, "message too long");
    }
    return encoded;
}

// Owns the descriptors from the start: those already moved into the message and those still in the
// vector are all closed on a malformed return.
Result<Message> Message::decode(std::string_view bytes, std::vector<FileDescriptor> descriptors) {
    auto malformed = [] { return posixError(EINVAL, "malformed message"); };
    Reader in(bytes);
    char magic[4];
    std::uint32_t count = 0;
    if (bytes.size() > kMaxBytes || !in.take(magic, 4) || std::memcmp(magic, "ORVM", 4) != 0 ||
        !in.number(count) || count > kMaxEntries) {
        return malformed();
    }
    Message message;
    // Marks the descriptors already claimed. Without it a second region with the same index would
    // receive the empty descriptor left by the move.
    std::vector<bool> used(descriptors.size(), false);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t keySize = 0;
        std::uint8_t kind = 0;
        std::string key;
        // A key may occur once across both maps. The checks run left to right, so the key is
        // complete before it is looked up.
        if (!in.number(keySize) || keySize == 0 || !in.text(keySize, key) || !in.number(kind) ||
            message.values.contains(key) || message.regions.contains(key)) {
            return malformed();
        }
        if (kind == kRegion) {
            std::uint32_t index = 0;
            if (!in.number(index) || index >= descriptors.size() || used[index]) {
                return malformed();
            }
            used[index] = true;
            message.regions.emplace(std::move(key), std::move(descriptors[index]));
            continue;
        }
        Value value;
        if (!decodeValue(in, kind, value)) {
            return malformed();
        }
        message.values.emplace(std::move(key), std::move(value));
    }
    // Bytes left after the last entry make the message malformed, so the count and the length must
    // agree.
    if (!in.atEnd()) {
        return malformed();
    }
    return message;
}

}  // namespace orvo
