// Links the installed single-sign-on library and its platform libraries, and uses them: the
// library's text encoding round trip and a queue of the platform run a block.
#include <cstdio>
#include <string>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "sso/core/HXFEncoding.h"

int main() {
    const std::string text = "passvane";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto encoded = HXFEncodeBase64(std::span(bytes, text.size()));
    const auto decoded = encoded ? HXFDecodeBase64(*encoded) : std::nullopt;
    if (!decoded || std::string(decoded->begin(), decoded->end()) != text) {
        std::fprintf(stderr, "the installed library does not round-trip base64\n");
        return 1;
    }
    orvo::Semaphore done;
    orvo::Queue::makeSerial("install-check")->async([&done] { done.signal(); });
    done.wait();
    std::printf("%s\n", encoded->c_str());
    return 0;
}
