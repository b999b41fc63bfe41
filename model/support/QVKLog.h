// The app's levelled diagnostic log: one line per message on standard output,
//   "<short date> <short time> QVK: <caller> - <message>\n"
// where <caller> names the operation that logged ("-[QVKData refreshProjects]" for a member
// function, "+[...]" for a class-level one, "Unknown" for a plain function). A message is
// written when the "LogLevel" user default is above its level's threshold (error above 0,
// warning above 1, info above 2, debug above 3); below it nothing is formatted.
//
// Log through the macros, which pass the calling function's signature:
//   QVK_LOG_DEBUG("refreshed %@ in %d ms", project, elapsed);
// Any thread may log; each line is one write, so lines never mix, in no guaranteed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/StringFormat.h"

class QVKLog {
public:
    QVKLog() = delete;

    enum Level : std::int64_t { Error = 0, Warn = 1, Info = 2, Debug = 3 };

    // The current "LogLevel" user default, read on every call.
    static std::int64_t logLevel();

    template <typename... Args>
    static void logError(const char* caller, const char* format, Args&&... args) {
        logAt(Error, caller, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void logWarn(const char* caller, const char* format, Args&&... args) {
        logAt(Warn, caller, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void logInfo(const char* caller, const char* format, Args&&... args) {
        logAt(Info, caller, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void logDebug(const char* caller, const char* format, Args&&... args) {
        logAt(Debug, caller, format, std::forward<Args>(args)...);
    }

    // Writes one finished line for the given caller signature.
    static void log(const char* caller, const std::string& message);

    // "-[Class member]", "+[Class member]" or "Unknown" for a compiler function signature such as
    // "void QVKData::refreshProjects()" or "static void QVKLog::x()"; a lambda takes the name of
    // the function it is written in.
    static std::string callerText(std::string_view signature);

private:
    template <typename... Args>
    static void logAt(Level level, const char* caller, const char* format, Args&&... args) {
        if (logLevel() > level) {
            log(caller, orvo::formatString(format, std::forward<Args>(args)...));
        }
    }
};

#define QVK_LOG_ERROR(...) QVKLog::logError(__PRETTY_FUNCTION__, __VA_ARGS__)
#define QVK_LOG_WARN(...) QVKLog::logWarn(__PRETTY_FUNCTION__, __VA_ARGS__)
#define QVK_LOG_INFO(...) QVKLog::logInfo(__PRETTY_FUNCTION__, __VA_ARGS__)
#define QVK_LOG_DEBUG(...) QVKLog::logDebug(__PRETTY_FUNCTION__, __VA_ARGS__)
