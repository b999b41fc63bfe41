// checkForHangs: the hang timer's handler, on the main thread at every tick of checkTimer.
//
// Each run refills the report-token bucket (one token per report_period / max_reports, never more
// than max_reports), skips while tracking is off, no token is left or an episode runs, and
// otherwise scans a copy of the watch list (newest first) for the first launch hang or run-loop
// hang; a hang is recorded in the shared fields, spends a token, marks the daemon busy and wakes
// the hang thread through the semaphore given to setHangSemaphore(). Elapsed times never wrap:
// a clock behind a slot's time counts as no time at all.
#pragma once

#include <cstdint>

#include "platform/dispatch/Semaphore.h"

namespace stallwatch {

enum class HangTimerSkip : std::uint64_t { scanned = 0, noToken = 1, busy = 2, disabled = 3 };

void setHangSemaphore(orvo::Semaphore* semaphore);
HangTimerSkip checkForHangs();

}  // namespace stallwatch
