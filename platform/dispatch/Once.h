// orvo::Once: runs a block exactly once, however many threads ask at the same time.
//
// The first call() runs its block; every other call, concurrent or later, returns without running
// its own, and a concurrent caller waits until the first block has finished. Threads: call() from
// any thread. Errors: the block must not call call() on the same Once (that deadlocks).
#pragma once

#include <mutex>
#include <utility>

namespace orvo {

class Once {
public:
    template <class Block>
    void call(Block&& block) {
        std::call_once(flag_, std::forward<Block>(block));
    }

private:
    std::once_flag flag_;
};

}  // namespace orvo
