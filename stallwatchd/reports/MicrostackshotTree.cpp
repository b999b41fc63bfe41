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
    auto n = static_cast<std::int64_t>(sample.userFrames.size());
    for (std::int64_t i = n - framesToSkip - 2; i >= 0; --i) {
        node = microstackshotTreeAdd(*node, sample.userFrames[static_cast<std::size_t>(i)], false);
    }
    if (!sample.kernelFrames.empty()) {
        for (std::size_t i = sample.kernelFrames.size(); i-- > 0;) {
            node = microstackshotTreeAdd(*node, sample.kernelFrames[i], true);
        }
    } else if (sample.continuation != 0) {
        microstackshotTreeAdd(*node, sample.continuation, true);
    }
}

}  // namespace stallwatch
