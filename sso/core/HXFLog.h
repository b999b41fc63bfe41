// The single-sign-on library's log: message kinds, entry points and the call-site macro.
//
// A message has a kind from EMERGENCY (0) to PROFILE (8). Call sites first test the bit of their
// kind (1 << kind) in HXFLogSettingsGetLevelMask() and only then call an entry point; the entry
// points themselves never filter. HXF_LOG does both and names the calling function, file and line.
//
// Every destination gets the same line
//   "<KIND>: <message> <<tag>:<function>, <file base name>:<line>, Thread:<thread id>>"
// with the tag "HXUnknown" when none is given. Destination 0 sends it to the system log,
// 1 prints it to standard error, 2 sends it to the system log with the log file attached
// (HXFLogSettingsGetFilePath(), else "~/Library/Logs/Passvane.log"; "~" is expanded only while
// home-directory access is on, HXFSetHomedirAccess). The log file is created with mode 0600.
// Any other destination writes nothing. Each message opens its own system-log connection (the
// tag is its facility) and, for destination 2, its own file descriptor, closed again at once.
//
// Formats are printf formats with "%@" for texts and values (orvo::formatString). A none format
// or message, or a C format that is not UTF-8, writes nothing. Logging never fails loudly and
// never throws. Threads: any thread; lines on standard error may interleave between threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/core/StringFormat.h"
#include "sso/core/HXFLogSettings.h"
#include "sso/core/HXFTypes.h"

enum HXFLogKind : std::uint32_t {
    kHXFLogKindEmergency = 0,
    kHXFLogKindAlert = 1,
    kHXFLogKindCritical = 2,
    kHXFLogKindError = 3,
    kHXFLogKindWarning = 4,
    kHXFLogKindNotice = 5,
    kHXFLogKindInfo = 6,
    kHXFLogKindDebug = 7,
    kHXFLogKindProfile = 8,
};

inline constexpr const char* kHXFLogDefaultTag = "HXUnknown";

// C format (printf placeholders and "%@").
void HXFLogWithArgs(std::uint32_t kind, const char* function, const char* file, unsigned long line,
                    const char* tag, const char* format,
                    std::initializer_list<orvo::FormatArgument> arguments);

template <typename... Args>
void HXFLog(std::uint32_t kind, const char* function, const char* file, unsigned long line,
            const char* tag, const char* format, Args&&... arguments) {
    if (format == nullptr) {
        return;
    }
    HXFLogWithArgs(kind, function, file, line, tag, format,
                   {orvo::FormatArgument(std::forward<Args>(arguments))...});
}

// Text format (the sign-in interface's form).
void HXFLogObjWithArgs(std::uint32_t kind, const char* function, const char* file,
                       unsigned long line, const char* tag, std::string_view format,
                       std::initializer_list<orvo::FormatArgument> arguments);

template <typename... Args>
void HXFLogObj(std::uint32_t kind, const char* function, const char* file, unsigned long line,
               const char* tag, HXFText format, Args&&... arguments) {
    if (!format) {
        return;
    }
    HXFLogObjWithArgs(kind, function, file, line, tag, *format,
                      {orvo::FormatArgument(std::forward<Args>(arguments))...});
}

// A finished message, sent to the current destination.
void HXFLogImpl(std::uint32_t kind, const char* function, const char* file, unsigned long line,
                const char* tag, HXFText message);
// The system log, with the log file attached when withFile is set.
void HXFLogImplVSL(std::uint32_t kind, const char* function, std::string_view fileBaseName,
                   unsigned long line, std::string_view tag, std::string_view message,
                   bool withFile);
void HXFLogImplStandard(std::uint32_t kind, const char* function, std::string_view fileBaseName,
                        unsigned long line, std::string_view tag, std::string_view message);

// Logs at `kind` when the level mask enables it, naming the calling function, file and line.
#define HXF_LOG(kind, format, ...)                                  \
    do {                                                            \
        if ((HXFLogSettingsGetLevelMask() & (1u << (kind))) != 0) { \
            HXFLog((kind), __func__, __FILE__, __LINE__, nullptr,   \
                   (format)__VA_OPT__(, ) __VA_ARGS__);             \
        }                                                           \
    } while (false)

#define HXF_LOG_ERROR(format, ...) HXF_LOG(kHXFLogKindError, format __VA_OPT__(, ) __VA_ARGS__)
