/*
 * Serves symbolicators from a map of test fixtures keyed by task; with the map empty, make()
 * answers none. The mutex guards only the map: the lookups run on an immutable symbolicator that
 * the caller already holds, and so take no lock.
 */
#include "platform/kernel/Symbolication.h"

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex symbolicationMutex;
std::map<std::uint32_t, std::shared_ptr<const Symbolication::Symbolicator>> fixtures
    ORVO_GUARDED_BY(symbolicationMutex);

}  // namespace

std::shared_ptr<const Symbolication::Symbolicator> Symbolication::make(std::uint32_t task,
                                                                       std::uint32_t) {
    MutexLock guard(symbolicationMutex);
    auto found = fixtures.find(task);
    // The shared pointer keeps the symbolicator alive for its holder after the fixtures are
    // replaced or cleared.
    return found == fixtures.end() ? nullptr : found->second;
}

Result<std::vector<Symbolication::Image>> Symbolication::images(const Symbolicator& symbolicator) {
    if (symbolicator.imageWalkFailure) {
        return *symbolicator.imageWalkFailure;
    }
    return symbolicator.images;
}

// The result points into the symbolicator and is good only while that lives. An image without a
// name matches nothing, not even an empty name.
const Symbolication::Image* Symbolication::imageNamed(const Symbolicator& symbolicator,
                                                      std::string_view name) {
    for (const Image& image : symbolicator.images) {
        if (image.name == name) {
            return &image;
        }
    }
    return nullptr;
}

std::optional<Symbolication::Symbol> Symbolication::symbolAt(const Symbolicator& symbolicator,
                                                             std::uint64_t address) {
    for (const Image& image : symbolicator.images) {
        for (const Symbol& symbol : image.symbols) {
            // Subtracting after the first test avoids the overflow that start + size could have. A
            // symbol at 0x1000 of size 0x20 holds 0x101F but not 0x1020, and one of size 0 holds
            // no address.
            if (address >= symbol.start && address - symbol.start < symbol.size) {
                return symbol;
            }
        }
    }
    return std::nullopt;
}

Result<std::vector<Symbolication::SampledThread>> Symbolication::sample(
    const Symbolicator& symbolicator, int) {
    if (symbolicator.samplingFailure) {
        return *symbolicator.samplingFailure;
    }
    return symbolicator.threads;
}

void Symbolication::useFixtureForTesting(std::map<std::uint32_t, Symbolicator> byTask) {
    MutexLock guard(symbolicationMutex);
    fixtures.clear();
    for (auto& [task, symbolicator] : byTask) {
        fixtures[task] = std::make_shared<const Symbolicator>(std::move(symbolicator));
    }
}

void Symbolication::useRealForTesting() {
    MutexLock guard(symbolicationMutex);
    fixtures.clear();
}

}  // namespace orvo
