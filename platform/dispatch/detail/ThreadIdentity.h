// Thread identity for the dispatch layer (internal to platform/dispatch). The main thread is the
// process's initial thread, whose kernel thread id equals the process id.
#pragma once

#include <unistd.h>

namespace orvo::detail {

inline int currentThreadId() {
    return static_cast<int>(gettid());  // not cached: a forked child has new ids
}
inline int mainThreadId() {
    return static_cast<int>(getpid());
}
inline bool isMainThread() {
    return currentThreadId() == mainThreadId();
}

}  // namespace orvo::detail
