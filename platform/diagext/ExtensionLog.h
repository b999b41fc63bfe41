// orvo::diagext::ExtensionLog: the two logs an extension writes to.
//
// plain() is the base library's plain log: every message goes to the system log under the
// program's name at notice level. levelled() is the service's levelled log: a message goes to the
// system log under the category "Gixa" with its level (syslog severities, 0 to 7) only when the
// level is at most maximumLevel(), read atomically at each message; the maximum is 5 (notice)
// unless set, so info (6) and debug (7) messages are dropped by default.
//
// Thread-safe; nothing fails loudly.
#pragma once

#include <string_view>

namespace orvo::diagext {

class ExtensionLog {
public:
    static constexpr const char* kCategory = "Gixa";

    static void plain(std::string_view message);
    static void levelled(int level, std::string_view message);

    static int maximumLevel();
    static void setMaximumLevel(int level);
};

}  // namespace orvo::diagext
