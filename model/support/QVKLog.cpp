#include "model/support/QVKLog.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Date.h"
#include "platform/core/DateFormatter.h"
#include "platform/defaults/UserDefaults.h"

namespace {

// Cuts a lambda's signature back to the function it is written in, and drops a template's
// " [with T = ...]" (or " [T = ...]") suffix. Compilers spell a lambda "f()::<lambda()>" or
// "f()::(anonymous class)::operator()() const".
std::string_view enclosingFunction(std::string_view signature) {
    for (const std::string_view lambdaMark : {"::<lambda", "::(anonymous class)::"}) {
        if (const auto lambda = signature.find(lambdaMark); lambda != std::string_view::npos) {
            signature = signature.substr(0, lambda);
        }
    }
    if (const auto with = signature.find(" ["); with != std::string_view::npos) {
        signature = signature.substr(0, with);
    }
    return signature;
}

bool isAnonymousNamespace(std::string_view part) {
    return part.starts_with("{anonymous}") || part.starts_with("(anonymous namespace)");
}

// The position of the '(' that opens the parameter list (the one matching the last ')').
std::string_view::size_type parameterListStart(std::string_view signature) {
    const auto close = signature.rfind(')');
    if (close == std::string_view::npos) {
        return std::string_view::npos;
    }
    int depth = 0;
    for (auto i = close + 1; i-- > 0;) {
        if (signature[i] == ')') {
            ++depth;
        } else if (signature[i] == '(' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Splits "ns::Class<A, B>::name" at the "::" outside template brackets and parentheses (as in
// "(anonymous namespace)"); the qualified name is the last blank-separated word before the
// parameter list.
std::vector<std::string_view> qualifiedParts(std::string_view head) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ' ') {
            parts.clear();
            start = i + 1;
        } else if (depth == 0 && c == ':' && i + 1 < head.size() && head[i + 1] == ':') {
            parts.push_back(head.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    parts.push_back(head.substr(start));
    return parts;
}

const orvo::DateFormatter& lineDateFormatter() {
    static const auto& formatter =  // immortal: queue threads log while the process exits
        *new const orvo::DateFormatter(orvo::DateFormatter::Style::Short,
                                       orvo::DateFormatter::Style::Short);
    return formatter;
}

}  // namespace

std::int64_t QVKLog::logLevel() {
    QVKSharedConstants::initialize();
    return orvo::UserDefaults::standard()->integer(kQVKLogLevelKey);
}

std::string QVKLog::callerText(std::string_view signature) {
    signature = enclosingFunction(signature);
    const bool classLevel = signature.starts_with("static ");
    const auto open = parameterListStart(signature);
    if (open == std::string_view::npos) {
        return "Unknown";
    }
    const auto parts = qualifiedParts(signature.substr(0, open));
    if (parts.size() < 2 || isAnonymousNamespace(parts[parts.size() - 2])) {
        return "Unknown";
    }
    std::string text = classLevel ? "+[" : "-[";
    text.append(parts[parts.size() - 2]).append(" ").append(parts.back()).append("]");
    return text;
}

void QVKLog::log(const char* caller, const std::string& message) {
    const std::string body = orvo::formatString("%s - %@", callerText(caller), message);
    const std::string line =
        orvo::formatString("%s QVK: %s\n", lineDateFormatter().string(orvo::Date::now()), body);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
