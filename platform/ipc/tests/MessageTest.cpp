/*
 * Checks Message's wire form from both sides: a round trip through encode() and decode(), decoding
 * of deliberately damaged bytes, and encoding of content that has no wire form. Regions travel
 * beside the bytes as descriptors, so each decode is given a descriptor list of its own.
 */
#include "platform/ipc/Message.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using orvo::FileDescriptor;
using orvo::Message;
using orvo::Value;

std::vector<FileDescriptor> descriptors(int count) {
    std::vector<FileDescriptor> fds;
    for (int i = 0; i < count; ++i) {
        fds.emplace_back(::memfd_create("message-test", MFD_CLOEXEC));
    }
    return fds;
}

TEST(MessageTest, ValuesAndRegionsSurviveTheWire) {
    Message message;
    // The absTime value lies above the largest signed 64-bit number, so it would not survive a
    // detour through a signed type.
    message.values = {{"command", Value(1)},     {"absTime", Value(0xFFFFFFFFFFFFFFF0ULL)},
                      {"name", Value("Velmar")}, {"ratio", Value(0.5)},
                      {"flag", Value(true)},     {"bytes", Value(orvo::Data{0, 1, 2})}};
    message.regions["shmem"] = FileDescriptor(::memfd_create("m", MFD_CLOEXEC));
    auto encoded = message.encode();
    ASSERT_TRUE(encoded);
    ASSERT_EQ(encoded->descriptors.size(), 1u);
    std::vector<FileDescriptor> received;
    // The duplicate stands for the receiver's own descriptor; decode() takes the list by move
    // while the sender's message keeps its original.
    received.emplace_back(::dup(encoded->descriptors[0]));
    auto decoded = Message::decode(encoded->bytes, std::move(received));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->values, message.values);
    ASSERT_TRUE(decoded->regions.contains("shmem"));
    EXPECT_TRUE(decoded->regions.at("shmem").valid());
}

TEST(MessageTest, MalformedBytesFromAPeerAreRefused) {
    Message good;
    good.values = {{"name", Value("abc")}};
    good.regions["shmem"] = FileDescriptor(::memfd_create("m", MFD_CLOEXEC));
    auto bytes = good.encode()->bytes;
    // Overwrites as many bytes as it is given, so the length and all later offsets stay as they
    // were.
    auto patched = [&](std::size_t offset, std::string with) {
        auto copy = bytes;
        copy.replace(offset, with.size(), with);
        return copy;
    };
    // Four bytes in the host's byte order, as wide as the count, text length and region index
    // fields they replace.
    auto count = [](std::uint32_t n) { return std::string(reinterpret_cast<char*>(&n), 4); };
    struct Case {
        const char* name;
        std::string bytes;
        int fds;
    };
    // Layout: "ORVM", count, [4 "name" 5 len "abc"], [5 "shmem" 7 index]
    const std::vector<Case> cases{
        {"empty", "", 1},
        {"wrong magic", patched(0, "XRVM"), 1},
        {"too many entries", patched(4, count(1000)), 1},
        {"more entries than bytes", patched(4, count(3)), 1},
        {"text longer than the message", patched(14, count(0x7fffffff)), 1},
        {"unknown kind", patched(13, std::string(1, '\x09')), 1},
        {"region index without descriptor", bytes, 0},
        {"region index out of range", patched(bytes.size() - 4, count(5)), 1},
        {"trailing bytes", bytes + "x", 1},
        {"cut short", bytes.substr(0, bytes.size() - 2), 1},
        {"oversized", bytes + std::string(Message::kMaxBytes, 'x'), 1},
    };
    for (const auto& c : cases) {
        auto decoded = Message::decode(c.bytes, descriptors(c.fds));
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().code, EINVAL) << c.name;
    }
    // The undamaged bytes decode with one descriptor, so the refusals above come from the damage
    // and not from the sample.
    EXPECT_TRUE(Message::decode(bytes, descriptors(1)));
}

TEST(MessageTest, ValuesThatCannotTravelAreRefused) {
    for (Value value : {Value(orvo::Array{}), Value(orvo::Dictionary{}), Value()}) {
        Message message;
        message.values["v"] = value;
        EXPECT_FALSE(message.encode());
    }
    Message longKey;
    // One more than the 255 that a key's single length byte can express.
    longKey.values[std::string(256, 'k')] = Value(1);
    EXPECT_FALSE(longKey.encode());
}

}  // namespace
