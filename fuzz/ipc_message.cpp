// The local message service's dictionary codec: bytes from a peer with zero to two received
// descriptors (the first byte says how many), and the encoder on what was decoded, whose bytes
// must decode again.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ipc/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<orvo::FileDescriptor> descriptors;
    for (int i = 0; i < data[0] % 3; ++i) {
        descriptors.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto message = orvo::Message::decode(bytes, std::move(descriptors));
    if (!message) {
        return 0;
    }
    auto encoded = message.value().encode();
    if (!encoded) {
        std::abort();  // a decoded message holds only kinds the encoder writes
    }
    std::vector<orvo::FileDescriptor> again;
    for (int fd : encoded.value().descriptors) {
        again.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
    if (!orvo::Message::decode(encoded.value().bytes, std::move(again))) {
        std::abort();  // what the encoder wrote must decode
    }
    return 0;
}
