/*
 * Fills a crash report in one pass from the constructor, where each step leans on members set by
 * earlier ones. The registers and the exception code come first, then the pid and the task, which
 * the process look-ups, the symbolicator steps and the activity information build on. If the pid
 * or the task cannot be found, gathering stops there and the remaining members keep their
 * defaults. A zero task or a missing symbolicator drops only the symbolicator steps.
 */
#include "stallwatchd/reports/CrashReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/core/Clock.h"
#include "platform/defaults/PreferenceStore.h"
#include "platform/kernel/ProcessRecords.h"
#include "platform/kernel/TaskPorts.h"
#include "stallwatchd/reports/ReportLog.h"

namespace stallwatch {

namespace {

constexpr std::int32_t kSignalAbort = 6;

// Formats into a fixed buffer, so a message is cut at 1023 characters. The text is then copied
// into a string that the closure owns, and passed on through "%s" so that a percent sign in it is
// not read as a format again. The attribute lets the compiler check callers' arguments.
[[gnu::format(printf, 2, 3)]] void logAt(int priority, const char* pattern, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    std::string message = text;
    TolvaneErrorReport::logSafely(
        [priority, message] { ReportLog::write(priority, "%s", message.c_str()); });
}

std::string errorText(const orvo::Error& error) {
    const orvo::Value* text = nullptr;
    if (auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
        found != error.userInfo.end()) {
        text = &found->second;
    }
    // Without a description text in the error, its code is read as an errno value.
    return text && text->text() ? *text->text() : std::strerror(static_cast<int>(error.code));
}

std::string lowerUuidText(const std::array<std::uint8_t, 16>& b) {
    // 32 hex digits, 4 hyphens and the NUL make 37.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

}  // namespace

CrashReport::CrashReport(std::uint32_t task, std::int32_t exceptionType,
                         std::vector<std::int64_t> exceptionCode, std::uint32_t thread,
                         std::int32_t threadStateFlavor, const std::uint32_t* threadState,
                         std::uint32_t threadStateCount)
    : TolvaneErrorReport(kCrashProblemType),
      task_(task),
      exceptionType_(exceptionType),
      exceptionCode_(std::move(exceptionCode)),
      thread_(thread),
      threadStateFlavor_(threadStateFlavor) {
    setThreadState(threadState, threadStateCount);
    // Must come before findTaskAndPid(), which tests the decoded type, and before the abort check,
    // which needs signal_.
    decodeCrashException();
    date_ = orvo::Clock::wall().secondsSince1970();
    if (!findTaskAndPid()) {
        return;
    }
    if (signal_ == kSignalAbort) {
        if (auto flags = orvo::ProcessRecords::dirtyFlags(pid_)) {
            procDirtyFlags_ = *flags;
        } else {
            logAt(ReportLog::kError, "proc_get_dirty() failed: %d (errno %d)", -1,
                  static_cast<int>(flags.error().code));
        }
    }
    readProcessFacts();
    readProcessInformation();
    // The process facts are read before this point, so that the warning can name the process.
    if (task_ == 0) {
        logAt(ReportLog::kWarning, "No task for %s[%d]: no images, backtraces or linker facts",
              procInfoName_.c_str(), pid_);
    } else {
        runSymbolicatorSteps();
    }
    if (!wantsActivityInformation()) {
        return;
    }
    activityInfo_ = OSActivityInfo::make(pid_, thread_, task_);
    if (!activityInfo_) {
        logAt(ReportLog::kError, "Failed while requesting activity/breadcrumb diagnostics");
    }
}

void CrashReport::setThreadState(const std::uint32_t* words, std::uint32_t count) {
    // Cleared first so that words beyond the given count read as zero. A count above
    // kMaxThreadStateWords is cut to it, which keeps the copy inside the array.
    threadState_.fill(0);
    threadStateCount_ = std::min<std::uint32_t>(count, kMaxThreadStateWords);
    if (words && threadStateCount_ != 0) {
        std::memcpy(threadState_.data(), words, threadStateCount_ * sizeof(std::uint32_t));
    }
}

void CrashReport::decodeCrashException() {
    if (exceptionType_ != kExceptionCrash || exceptionCode_.empty()) {
        return;  // a crash without codes has nothing to decode
    }
    // The first code packs three fields: the signal in bits 24 to 31, the original exception type
    // in bits 20 to 23 and the original code in the low 20 bits. For 0x0B100001 the type becomes
    // 1, the signal 11 and the code 1. The shifts work on an unsigned copy, and the code is
    // overwritten last because the other fields come from it.
    auto first = static_cast<std::uint64_t>(exceptionCode_[0]);
    // A zero type field keeps kExceptionCrash: 0x06000000 gives signal 6, code 0 and an unchanged
    // type.
    if (std::int32_t type = static_cast<std::int32_t>((first >> 20) & 0xF)) {
        exceptionType_ = type;
    }
    signal_ = static_cast<std::int32_t>((first >> 24) & 0xFF);
    exceptionCode_[0] = static_cast<std::int64_t>(first & 0xFFFFF);
}

bool CrashReport::findTaskAndPid() {
    // With no task port, the second code of a crash is taken as the pid and the task is looked up
    // from it. This applies only while the type is still kExceptionCrash after decoding.
    if (task_ == kNoPort && exceptionType_ == kExceptionCrash && exceptionCode_.size() >= 2) {
        pid_ = static_cast<pid_t>(exceptionCode_[1]);
        auto found = orvo::TaskPorts::forPid(pid_);
        if (!found) {
            logAt(ReportLog::kError, "task_for_pid(%d) failed: %d (%s)", pid_,
                  static_cast<int>(found.error().code), errorText(found.error()).c_str());
            return false;
        }
        task_ = *found;
    }
    // The usual path: the task is known and the pid comes from it. It is skipped when the pid was
    // already taken from the exception code.
    if (pid_ == 0) {
        auto found = orvo::TaskPorts::pidFor(task_);
        if (!found) {
            logAt(ReportLog::kError, "pid_for_task(0x%x) failed: %d (%s)", task_,
                  static_cast<int>(found.error().code), errorText(found.error()).c_str());
            return false;
        }
        pid_ = *found;
    }
    return true;
}

void CrashReport::readProcessFacts() {
    // Without a kernel record the parent pid, user and 64-bit flag keep their zero defaults.
    // readProcessInformation() uses the parent pid and the flag, so this runs first.
    if (auto record = orvo::ProcessRecords::kernelRecord(pid_)) {
        ppid_ = record->parent;
        uid_ = record->effectiveUser;
        is64Bit_ = record->is64Bit;
        procStartSeconds_ = record->startSeconds;
        procStartMicroseconds_ = record->startMicroseconds;
    }
    if (pid_ != 0) {
        if (auto uuid = orvo::ProcessRecords::executableUuid(pid_)) {
            slice_uuid_ = lowerUuidText(*uuid);
        }
    }
}

void CrashReport::readProcessInformation() {
    auto info = orvo::ProcessRecords::information(pid_);
    if (!info) {
        logAt(ReportLog::kError, "No process information for pid %d", pid_);
    } else {
        for (const std::string& entry : info->environment) {
            // The split is at the first equals sign, so "A=b=c" gives the value "b=c". Entries
            // without one are dropped, and emplace() keeps the first of two entries with the same
            // name.
            std::size_t equals = entry.find('=');
            if (equals != std::string::npos) {
                environment_.emplace(entry.substr(0, equals), entry.substr(equals + 1));
            }
        }
        cpuType_ = info->cpuType;
        // For a 64-bit process these three types get bit 24 added; 12, for example, becomes
        // 0x100000C.
        if (is64Bit_ && (cpuType_ == 7 || cpuType_ == 12 || cpuType_ == 18)) {
            cpuType_ |= 0x1000000;
        }
        procInfoName_ = info->name;
        procTableName_ = info->tableName;
        userAppName_ = info->executablePath;
    }
    if (auto parent = orvo::ProcessRecords::information(ppid_)) {
        parentProcessName_ = parent->name;
    } else {
        logAt(ReportLog::kWarning, "No process information for parent pid %d", ppid_);
    }
}

void CrashReport::runSymbolicatorSteps() {
    auto symbolicator = orvo::Symbolication::make(task_, 0);
    // Returning here also skips captureVeskInfo().
    if (!symbolicator) {
        logAt(ReportLog::kWarning, "No symbolicator for %s[%d]", procInfoName_.c_str(), pid_);
        return;
    }
    extractLastExceptionBacktraceUsingSymbolicator(*symbolicator);
    // This step clears applicationSpecificInfo_ before collecting the images' notes, so text set
    // earlier would be lost.
    extractBinaryImageInfoUsingSymbolicator(*symbolicator);
    extractBacktraceInfoUsingSymbolicator(*symbolicator);
    captureVeskInfo();
}

bool CrashReport::wantsActivityInformation() const {
    if (procInfoName_ == "tavrend") {
        return false;
    }
    auto diagnostics = orvo::PreferenceStore::value("Diagnostics", kPellowtrackerDomain,
                                                    orvo::PreferenceStore::User::named("mobile"),
                                                    orvo::PreferenceStore::Host::current());
    // Activity information is on by default: a missing setting keeps it on, and only a value that
    // reads as false turns it off.
    return !(diagnostics && diagnostics->asBool() == false);
}

std::string CrashReport::processIdentifier() const {
    // The bundle identifier is empty until loadBundleInfo() finds one; until then the process name
    // stands in.
    return bundle_id_.empty() ? procInfoName_ : bundle_id_;
}

std::string CrashReport::processVersion() const {
    std::string version = bundle_vers_.empty() ? "???" : bundle_vers_;
    if (!short_vers_.empty()) {
        return version + " (" + short_vers_ + ")";
    }
    return version;
}

std::int32_t CrashReport::excResourceType() const {
    if (exceptionType_ != kExceptionResource || exceptionCode_.empty()) {
        return 0;
    }
    // The resource type is the top three bits, so 0x6000000000000000 gives 3. The unsigned cast
    // keeps a set top bit from spreading into a negative result.
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(exceptionCode_[0]) >> 61);
}

void CrashReport::setApplicationSpecificInformation(const char* text) {
    // Replaces whatever the images' notes put there; null clears it.
    applicationSpecificInfo_ = text ? text : "";
}

std::string descriptionForException(const orvo::Error& error) {
    return error.description() + "\n";
}

}  // namespace stallwatch
