// orvo::SharedCaches: the symbolication service's list of the system's shared caches of images.
//
// Linux has no shared caches, so list() is empty unless a test gives caches with
// useFixtureForTesting() (useRealForTesting() returns to none). A cache may lack a UUID and so
// may an image. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo {

class SharedCaches {
public:
    using Uuid = std::array<std::uint8_t, 16>;
    struct Image {
        std::uint64_t loadAddress = 0;
        std::optional<Uuid> uuid;
    };
    struct Cache {
        std::optional<Uuid> uuid;
        std::string architecture;  // the architecture family name
        std::vector<Image> images;
    };

    static std::vector<Cache> list();
    static void useFixtureForTesting(std::vector<Cache> caches);
    static void useRealForTesting();
};

}  // namespace orvo
