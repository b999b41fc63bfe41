// The call tree merged from microstackshots: one node per distinct frame path, counting the
// samples that passed through it.
//
// microstackshotTreeAdd() finds the child of a node with the same address and kernel flag and
// raises its count, or appends a new child with count 1 at the end of the children; it returns
// that child. Children are owned by their parent, in insertion order (freeing a node frees what
// lies below it). microstackshotAddSample() adds one thread sample below the root: the user
// frames from index n - S - 2 down to 0 (the outermost S + 1 left out), then the kernel frames
// from the outermost down, or the continuation as one kernel frame when there are none. The
// records are outside input: a sample adds at most kMicrostackshotMaxDepth frames, the outermost
// ones (deeper frames would make the tree's text grow with the square of its depth and its
// writing and freeing recurse that deep). Plain values; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace stallwatch {

inline constexpr std::size_t kMicrostackshotMaxDepth = 512;

struct merged_stack_frame {
    std::uint64_t address = 0;
    std::uint32_t count : 31 = 0;
    std::uint32_t kernel : 1 = 0;
    std::vector<std::unique_ptr<merged_stack_frame>> children;
};

merged_stack_frame* microstackshotTreeAdd(merged_stack_frame& parent, std::uint64_t address,
                                          bool kernel);

struct MicrostackshotSample {
    std::vector<std::uint64_t> userFrames;    // innermost first
    std::vector<std::uint64_t> kernelFrames;  // innermost first
    std::uint64_t continuation = 0;
};

void microstackshotAddSample(merged_stack_frame& root, const MicrostackshotSample& sample,
                             std::int64_t framesToSkip);

}  // namespace stallwatch
