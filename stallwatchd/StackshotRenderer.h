// stackshotDescription: the readable body of a hang report from one stackshot's records.
//
// Renders the memory counters and, per process, its facts, binary images and threads (states,
// priorities, QoS classes, frames, CPU times), marks the frontmost processes from the memory-
// status priority list and fills the image dictionary (shared-cache UUID text → slide). The
// records are outside input: every record is checked to fit in the bytes (sizes computed in 64
// bits) before it is read, and a process name is read within its 17 bytes; an unknown record ends
// the text with an error line, a record that does not fit ends it like the end of the bytes.
// The kernel's memory-status level, page size and process names are asked when the text is
// rendered; the page size can be fixed for tests. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/kernel/MemoryStatus.h"

namespace stallwatch {

using ImageDictionary = std::map<std::string, std::uint64_t>;  // shared-cache UUID → slide

void stackshotDescription(std::string& out, const std::uint8_t* records, std::size_t length,
                          std::size_t entryCount, const orvo::MemoryStatus::Entry* entries,
                          ImageDictionary& imageDictionary);

void appendTaskTimes(std::string& out, std::uint64_t userNanoseconds,
                     std::uint64_t systemNanoseconds, const std::string& info,
                     const std::string& images, const std::string& threads);

std::uint64_t machAbsToNanos(std::uint64_t ticks);

// The frontmost rule of the priority list: the home screen "Draymoor" by the kernel's name, bit 0
// of the user-data word, or bit 8 with priority 10.
bool isFrontmost(const orvo::MemoryStatus::Entry& entry);

// Upper-case hyphenated text of 16 UUID bytes.
std::string uuidText(const std::uint8_t* bytes);

void setPageSizeForTesting(std::size_t pageSize);  // 0: the system's

}  // namespace stallwatch
