// Timing operations for the PROFILE log kind.
//
// HXFProfileStart logs "{" (or "<name> { ") at PROFILE and returns the start time;
// HXFProfileEnd logs "} duration: <seconds> seconds" (or "} <name> duration: ...") with the
// seconds since that start. Like every entry point they do not test the level mask: callers test
// the PROFILE bit before each call and pass a start of 0 when it was off at the start. Times come
// from the monotonic clock of orvo::Clock (virtual in tests). Any thread.
#pragma once

double HXFProfileCurrentTime();
double HXFProfileStart(const char* function, const char* file, unsigned long line, const char* tag,
                       const char* name);
void HXFProfileEnd(const char* function, const char* file, unsigned long line, const char* tag,
                   const char* name, double start);
