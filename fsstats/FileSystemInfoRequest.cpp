/*
 * Copies fields in and out of the buffer with memcpy, in the machine's own byte order; offsets are
 * not checked, so callers must keep word indexes below 51.
 */
#include "fsstats/FileSystemInfoProvider.h"

void FileSystemInfoRequest::prepare(std::uint32_t type) {
    // Wipes the previous answer, so words a provider leaves unset read as 0.
    bytes_.fill(0);
    store32(0, type);
    const std::uint16_t version = 1;
    std::memcpy(bytes_.data() + 4, &version, sizeof version);
}

std::uint16_t FileSystemInfoRequest::version() const {
    std::uint16_t version = 0;
    std::memcpy(&version, bytes_.data() + 4, sizeof version);
    return version;
}

std::uint32_t FileSystemInfoRequest::load32(std::size_t offset) const {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
}

void FileSystemInfoRequest::store32(std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
}
