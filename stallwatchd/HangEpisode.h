// The hang thread: one episode per semaphore signal of checkForHangs.
//
// An episode names the watched processes, writes the first capture (".arhang" in the crash-log
// folder, named after the watched names, the kind and the date), checks that the hang still
// lasts, takes up to four follow-on captures 200, 400, 800 and 1800 ms apart while it does,
// waits out a launch that still hangs (100 ms polls up to 8000 ms after its start), pushes the
// hang's duration to the statistics service and clears the busy mark. The hung slot's own
// heartbeat decides whether the hang lasts; an activity word of 32 (about to wait) is no hang.
//
// Test seams: setSleepForTesting() replaces the sleeps between follow-ons and polls (a test
// moves its virtual clock instead); setEpisodeEndHandler() is called at the end of every episode.
// runEpisode() runs one episode on the calling thread; stackshot_thread_main() is the thread.
#pragma once

#include <functional>
#include <string>

#include "platform/dispatch/Semaphore.h"

namespace stallwatch {

inline constexpr std::size_t kMaxWatchedNamesLength = 180;  // keeps every file name within 255

void stackshot_thread_main(orvo::Semaphore& semaphore);
void runEpisode();

void setSleepForTesting(std::function<void(int milliseconds)> sleep);
void setEpisodeEndHandler(std::function<void()> handler);

// "+" and the name of each watched slot, in slot order; "/" becomes "_" and the list stops
// before it would pass kMaxWatchedNamesLength bytes.
std::string appendWatchedName(const std::string& names, const char* slotName);

}  // namespace stallwatch
