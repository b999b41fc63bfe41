// orvo::SystemFacts: the system's uname record.
//
// uname() returns the five fields of uname(2) (empty texts when it fails). Thread-safe.
#pragma once

#include <string>

namespace orvo {

struct SystemFacts {
    std::string sysname;
    std::string nodename;
    std::string release;
    std::string version;
    std::string machine;

    static SystemFacts uname();
};

}  // namespace orvo
