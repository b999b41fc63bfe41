// orvo::Symbolication: the symbolication service's symbolicators of tasks, and the sampler that
// takes every thread's backtrace of a task.
//
// A symbolicator lists the task's images (name, path, UUID, architecture, segments and symbols)
// and names the symbol at an address; sample() gives each thread's port, name, dispatch queue
// name and return addresses (innermost first), in the sampler's thread order. Linux has no such
// service for the report library, so the real form makes no symbolicator. A test gives
// symbolicators by task with useFixtureForTesting(); a fixture may fail its image walk or its
// sampling with an error, as the service raises one. useRealForTesting() removes them.
//
// Threads: symbolicators are immutable once made and may be used from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class Symbolication {
public:
    using Uuid = std::array<std::uint8_t, 16>;
    struct Segment {
        std::string name;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
    };
    struct Symbol {
        std::string name;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::optional<std::string> sourceFile;
        std::uint32_t sourceLine = 0;
    };
    struct Image {
        std::optional<std::string> name;
        std::string path;
        std::optional<Uuid> uuid;
        std::string architecture;
        std::vector<Segment> segments;
        std::vector<Symbol> symbols;
    };
    struct SampledThread {
        std::uint32_t port = 0;
        std::string name;
        std::string dispatchQueue;
        std::vector<std::uint64_t> frames;
    };
    struct Symbolicator {
        std::vector<Image> images;
        std::vector<SampledThread> threads;
        std::optional<Error> imageWalkFailure;
        std::optional<Error> samplingFailure;
    };

    static constexpr std::uint32_t kFlagsWithoutSymbols = 0xF0000;

    // None when no symbolicator can be made for the task.
    static std::shared_ptr<const Symbolicator> make(std::uint32_t task, std::uint32_t flags);
    static Result<std::vector<Image>> images(const Symbolicator& symbolicator);
    static const Image* imageNamed(const Symbolicator& symbolicator, std::string_view name);
    // The symbol whose range holds the address, with the image's symbols searched in order.
    static std::optional<Symbol> symbolAt(const Symbolicator& symbolicator, std::uint64_t address);
    // Option 0 samples with symbols, 1 without.
    static Result<std::vector<SampledThread>> sample(const Symbolicator& symbolicator, int option);

    static void useFixtureForTesting(std::map<std::uint32_t, Symbolicator> byTask);
    static void useRealForTesting();
};

}  // namespace orvo
