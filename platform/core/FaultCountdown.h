// orvo::FaultCountdown: the test seam "make the Nth call from now fail".
//
// arm(n) with n >= 1 makes the n-th following take() return true (once); arm(0) disarms. Lock-free
// and safe from any thread; every other take() returns false.
#pragma once

#include <algorithm>
#include <atomic>

namespace orvo {

class FaultCountdown {
public:
    void arm(int n) { remaining_.store(std::max(n, 0)); }

    // Counts one call against an armed fault; true for the call that must fail.
    bool take() {
        int remaining = remaining_.load();
        while (remaining > 0) {
            if (remaining_.compare_exchange_weak(remaining, remaining - 1)) {
                return remaining == 1;
            }
        }
        return false;
    }

private:
    std::atomic<int> remaining_{0};
};

}  // namespace orvo
