// ClearedEnvironment: unsets the named environment variables for one test and puts the
// process's values back when it goes away.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace orvo::testing {

class ClearedEnvironment {
public:
    explicit ClearedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
    }
    ~ClearedEnvironment() {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    ClearedEnvironment(const ClearedEnvironment&) = delete;
    ClearedEnvironment& operator=(const ClearedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace orvo::testing
