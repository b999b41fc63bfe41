/*
 * Formats a log call into one line and delivers it to the destination chosen in the settings. The
 * two formatting entry points build the message and pass it to HXFLogImpl, which shortens the file
 * name, fills in a tag and picks the system-log or standard-error writer. Settings, connection and
 * log file are looked up or opened again for each message, so a changed setting applies from the
 * next message on.
 */
#include "sso/core/HXFLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/syslog/SystemLog.h"
#include "sso/core/HXFConversions.h"
#include "sso/core/HXFHomeDirectory.h"
#include "sso/core/Utf8.h"

namespace {

// The log file is private to the user: readable and writable by the owner only.
constexpr mode_t kLogFileMode = 0600;
// Paths whose UTF-8 form (with its terminating zero) does not fit get no log file.
constexpr std::size_t kLogFilePathCapacity = 1024;

// Kinds 0 to 5 are passed on as the priority unchanged. INFO (6), DEBUG (7) and PROFILE (8) are
// all sent as 5, so only the kind name inside the line still tells them apart.
int priorityOf(std::uint32_t kind) {
    constexpr std::uint32_t kNotice = kHXFLogKindNotice;
    return static_cast<int>(kind < kNotice ? kind : kNotice);
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lineFor(std::uint32_t kind, const char* function, std::string_view fileBaseName,
                    unsigned long line, std::string_view tag, std::string_view message) {
    // The message fills the second placeholder although it is the last parameter, so keep the
    // arguments in the order of the format. The cast to long matches "%ld".
    return orvo::formatString("%s: %@ <%s:%s, %s:%ld, Thread:%p>", HXFLogSettingsGetLevelName(kind),
                              message, tag, function, fileBaseName, static_cast<long>(line),
                              reinterpret_cast<const void*>(pthread_self()));
}

// Only a path starting with "~" depends on the home-directory switch. The default path does, so
// with access off and no other path set there is no log file.
std::optional<std::string> logFilePath() {
    const std::string path = HXFLogSettingsGetFilePath().value_or(kHXFLogDefaultFilePath);
    if (!path.starts_with('~')) {
        return path;
    }
    if (!HXFGetHomedirAccess()) {
        return std::nullopt;
    }
    return HXFStringCreateCopyExpandingTildeInPath(path);
}

// Gives a descriptor the caller must close, or -1 when there is no path, it does not convert, it
// is too long or the open fails. A path of 1023 bytes fits; 1024 leaves no room for the
// terminating zero.
int openLogFile() {
    const auto path = logFilePath();
    const auto bytes = path ? HXFStringConvertToCString(*path, "UTF-8") : std::nullopt;
    if (!bytes || bytes->size() >= kLogFilePathCapacity) {
        return -1;
    }
    // O_APPEND puts each write at the current end even when other descriptors write to the file.
    // The mode counts only when the file is created, and missing folders are not created.
    return ::open(bytes->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
}

}  // namespace

void HXFLogWithArgs(std::uint32_t kind, const char* function, const char* file, unsigned long line,
                    const char* tag, const char* format,
                    std::initializer_list<orvo::FormatArgument> arguments) {
    if (format == nullptr || !passvane::utf8::isValid(format)) {
        return;
    }
    HXFLogObjWithArgs(kind, function, file, line, tag, format, arguments);
}

void HXFLogObjWithArgs(std::uint32_t kind, const char* function, const char* file,
                       unsigned long line, const char* tag, std::string_view format,
                       std::initializer_list<orvo::FormatArgument> arguments) {
    // A view need not end in a zero, so it is copied to get a C string. A zero byte inside the
    // format ends it there.
    const std::string message = orvo::formatArguments(std::string(format).c_str(), arguments);
    HXFLogImpl(kind, function, file, line, tag, message);
}

void HXFLogImpl(std::uint32_t kind, const char* function, const char* file, unsigned long line,
                const char* tag, HXFText message) {
    if (!message) {
        return;
    }
    const std::string_view fileBase = baseName(file != nullptr ? file : "");
    const std::string_view shownTag = tag != nullptr ? tag : kHXFLogDefaultTag;
    switch (HXFLogSettingsGetDestination()) {
        case kHXFLogDestinationSystemLog:
            HXFLogImplVSL(kind, function, fileBase, line, shownTag, *message, false);
            break;
        case kHXFLogDestinationStandardError:
            HXFLogImplStandard(kind, function, fileBase, line, shownTag, *message);
            break;
        case kHXFLogDestinationSystemLogAndFile:
            HXFLogImplVSL(kind, function, fileBase, line, shownTag, *message, true);
            break;
        default:
            break;
    }
}

void HXFLogImplVSL(std::uint32_t kind, const char* function, std::string_view fileBaseName,
                   unsigned long line, std::string_view tag, std::string_view message,
                   bool withFile) {
    orvo::SystemLog connection{std::string(tag)};
    const int file = withFile ? openLogFile() : -1;
    if (file >= 0) {
        // Attaching has to come before send for the file to take part. A failed open just skips
        // it, and the message still goes to the system log.
        connection.attachFile(file);
    }
    const auto text = HXFStringConvertToCString(
        lineFor(kind, function, fileBaseName, line, tag, message), "UTF-8");
    connection.send(priorityOf(kind), text.value_or(""));
    if (file >= 0) {
        // Detach before closing, so that the connection never holds a closed descriptor.
        connection.detachFile();
        ::close(file);
    }
}

void HXFLogImplStandard(std::uint32_t kind, const char* function, std::string_view fileBaseName,
                        unsigned long line, std::string_view tag, std::string_view message) {
    // The newline joins the text first so that the line goes out in a single fwrite call.
    const std::string text = lineFor(kind, function, fileBaseName, line, tag, message) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}
