// orvo::Locale: the process's current locale identifier and time zone identifier.
//
// The locale comes from the environment (LC_ALL, else LANG) with the encoding and modifier cut
// off ("fr_FR.UTF-8" is "fr_FR"); unset, empty, "C" and "POSIX" give "en_US". The time zone comes
// from TZ (a leading ':' is dropped), else the system's zone, else "UTC". A test fixes both for
// the whole process with setCurrent() and returns to the environment with reset().
//
// All members are thread-safe and never fail.
#pragma once

#include <string>

namespace orvo {

class Locale {
public:
    static std::string currentIdentifier();          // e.g. "en_US"
    static std::string currentTimeZoneIdentifier();  // e.g. "Europe/Paris"

    static void setCurrent(std::string localeId, std::string timeZoneId);
    static void reset();
};

}  // namespace orvo
