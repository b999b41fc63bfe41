// orvo::Message: one dictionary message of the local message service, and its wire codec.
//
// A message holds plain values (integers, unsigned integers, reals, booleans, texts, data) by key
// and shared-memory regions (open file descriptors) by key. encode() gives the bytes and the
// descriptors to pass beside them (SCM_RIGHTS); decode() checks bytes from a peer against every
// bound before it trusts them: at most kMaxBytes bytes, kMaxEntries entries, keys of 1 to 255
// bytes, texts and data within the message, each region index naming one received descriptor
// once. Descriptors a message does not name are closed.
//
// Wire form (little-endian): "ORVM", u32 entry count, then per entry u8 key length, the key, u8
// kind (1 integer, 2 unsigned, 3 real, 4 bool, 5 text, 6 data, 7 region) and its payload: 8 bytes
// for numbers, 1 for a bool, u32 length and bytes for text and data, u32 descriptor index for a
// region.
//
// Errors: a value of another kind (arrays, dictionaries, dates, null) cannot be sent, and
// malformed bytes are refused; both are EINVAL in kPosixErrorDomain. Not thread-safe; one owner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ipc/FileDescriptor.h"

namespace orvo {

struct Message {
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxRegions = 4;

    Dictionary values;
    std::map<std::string, FileDescriptor, std::less<>> regions;

    struct Encoded {
        std::string bytes;
        std::vector<int> descriptors;  // still owned by the message
    };
    Result<Encoded> encode() const;
    static Result<Message> decode(std::string_view bytes, std::vector<FileDescriptor> descriptors);
};

}  // namespace orvo
