// setWatcherThreadPriority: fixed priority 46 and the 70 percent per 30 ms CPU limit for the
// calling thread, where the platform permits and the settings allow real time (logged, never
// fatal, when refused).
#pragma once

namespace stallwatch {

void setWatcherThreadPriority();

}  // namespace stallwatch
