/*
 * Folds thread samples into one call tree. Each sample is walked from its outermost kept frame
 * inward, and `node` moves to the matched or added child so that the next frame lands below it;
 * the root's own count is never raised.
 */
#include "stallwatchd/reports/MicrostackshotTree.h"

namespace stallwatch {

merged_stack_frame* microstackshotTreeAdd(merged_stack_frame& parent, std::uint64_t address,
                                          bool kernel) {
    for (auto& child : parent.children) {
        if (child->address == address && child->kernel == kernel) {
            child->count = child->count + 1;
            return child.get();
        }
    }
    auto child = std::make_unique<merged_stack_frame>();
    child->address = address;
    child->kernel = kernel ? 1 : 0;
    child->count = 1;
    parent.children.push_back(std::move(child));
    return parent.children.back().get();
}

void microstackshotAddSample(merged_stack_frame& root, const MicrostackshotSample& sample,
                             std::int64_t framesToSkip) {
    merged_stack_frame* node = &root;
    std::size_t depth = 0;
    auto add = [&node, &depth](std::uint64_t address, bool kernel) {
        // User and kernel frames share this depth limit; once it is reached, further frames are
        // ignored and `node` stays put.
        if (depth < kMicrostackshotMaxDepth) {
            node = microstackshotTreeAdd(*node, address, kernel);
            ++depth;
        }
    };
    auto n = static_cast<std::int64_t>(sample.userFrames.size());
    // With 10 user frames and 2 to skip, the walk starts at index 6 and leaves out 7, 8 and 9. A
    // negative start adds no user frames.
    std::int64_t first = framesToSkip > n ? -1 : n - framesToSkip - 2;
    for (std::int64_t i = first; i >= 0; --i) {
        add(sample.userFrames[static_cast<std::size_t>(i)], false);
    }
    if (!sample.kernelFrames.empty()) {
        for (std::size_t i = sample.kernelFrames.size(); i-- > 0;) {
            add(sample.kernelFrames[i], true);
        }
    } else if (sample.continuation != 0) {
        add(sample.continuation, true);
    }
}

}  // namespace stallwatch
