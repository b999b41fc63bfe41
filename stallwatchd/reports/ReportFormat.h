// formatText: printf-style formatting into a std::string, for the report texts whose formats
// are the system's own. The format is checked against its arguments by the compiler; texts
// longer than 4095 bytes are cut. Any thread.
#pragma once

#include <string>

namespace stallwatch {

[[gnu::format(printf, 1, 2)]] std::string formatText(const char* pattern, ...);

}  // namespace stallwatch
