// orvo::SystemFacts: the system's uname record.
//
// uname() returns the five fields of uname(2) (empty texts when it fails). Thread-safe.
// Test seam: setForTesting() makes uname() answer the given record; an empty one returns to
// uname(2).
#pragma once

#include <optional>
#include <string>

namespace orvo {

struct SystemFacts {
    std::string sysname;
    std::string nodename;
    std::string release;
    std::string version;
    std::string machine;

    static SystemFacts uname();
    static void setForTesting(std::optional<SystemFacts> facts);
};

}  // namespace orvo
