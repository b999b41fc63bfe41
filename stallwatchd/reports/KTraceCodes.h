// The trace-codes description file of the kernel trace listing: one "<hex code> <name>" a line.
//
// readTraceCodes() maps and parses the file, printing its progress and its errors to standard
// output as the trace tools do (unreadable lines are skipped, an unreadable file gives no codes);
// the table comes back sorted by code. match_debugid() finds the name of an event's debug id, its
// two qualifier bits cleared, by binary search. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stallwatch {

struct TraceCode {
    std::uint32_t code = 0;
    std::string name;
};

std::vector<TraceCode> readTraceCodes(const std::string& path);
const TraceCode* match_debugid(const std::vector<TraceCode>& codes, std::uint32_t debugID);

}  // namespace stallwatch
