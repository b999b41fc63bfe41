// Date texts of the reports, in the process's local time zone (TZ).
//
// localText() formats seconds since 1970 with a strftime pattern in which "%F" stands for the
// three digits of the milliseconds (not the ISO date) and "%z" for the zone offset ("+0000").
// Times more than 253,402,300,799 seconds (past year 9999) from 1970, or not numbers, read as 0.
// Plain functions; any thread.
#pragma once

#include <string>

namespace stallwatch {

std::string localText(double secondsSince1970, const char* pattern);

}  // namespace stallwatch
