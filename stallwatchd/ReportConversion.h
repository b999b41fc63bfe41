// The conversion of raw captures into numbered hang reports, on the serial "stackshot_queue".
//
// emitAllStackshots() walks the crash-log folder "/Library/Logs/Pellowtracker" (every depth, no
// link followed) and converts every capture (".arhang", except the one an episode is still
// writing) into one report per stackshot it holds, at most five: the capture's name with
// ".arhang" replaced by "-<k>.ips". A capture is renamed to "<name>.processing" while it is read
// and deleted afterwards, converted or not. A capture is outside input: every block header,
// length (at most kMaxBlockLength), payload and strings block is checked, and a malformed file
// converts nothing and says why in the log. Each report is written to a new file and renamed into
// place (0644), so an older report is replaced whole, never written over in part.
#pragma once

#include <cstdint>
#include <string>

namespace stallwatch {

inline constexpr std::size_t MAX_STACKSHOTS_IN_SEQUENCE = 5;
inline constexpr std::uint32_t kMaxBlockLength = 4'194'312;  // the capture buffer and a header

void emitAllStackshots();
// One capture file; returns 0 so that the walk goes on.
int emitStackshot(const std::string& path);

}  // namespace stallwatch
