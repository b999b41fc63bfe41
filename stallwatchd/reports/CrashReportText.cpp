// CrashReport: the crash log text.
#include <cstdio>

#include "platform/kernel/ProcessRecords.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/ReportDates.h"
#include "stallwatchd/reports/ReportFormat.h"

namespace stallwatch {

namespace {

std::string orUnknown(const std::string& text) {
    return text.empty() ? "???" : text;
}

// A pid of 0 stands for a process that was not determined.
std::string pidText(pid_t pid) {
    return pid == 0 ? "Unknown" : std::to_string(pid);
}

// Adds a line end only when missing, so the extra "\n" its callers append leaves a blank line
// after the text.
std::string withLineEnd(const std::string& text) {
    return text.ends_with("\n") ? text : text + "\n";
}

constexpr const char* kDateFormat = "%Y-%m-%d %H:%M:%S.%F %z";

}  // namespace

// Shortens the platform name in the inherited text, but only where it comes before the first " (",
// so a match inside the parentheses is left alone. If there is no parenthesis, any match counts.
std::string CrashReport::systemVersionDescription() const {
    std::string text = TolvaneErrorReport::systemVersionDescription();
    const std::string platform = "Lindqvar OS";
    if (auto at = text.find(platform); at != std::string::npos && at < text.find(" (")) {
        text.replace(at, platform.size(), "Orvo");
    }
    return text;
}

// Builds the whole log from top to bottom: identity, process, dates, exception, optional sections,
// threads, then images and tool output. Optional sections bring their own heading and blank line,
// so leaving one out leaves no gap.
std::string CrashReport::description() {
    std::string out;
    // A beta report carries the vendor identifier in place of the device key, never both.
    std::string keyLine = is_beta_ ? "Beta Identifier:     " + vendor_id_ + "\n"
                                   : "Pellowtracker Key:   " + deviceID() + "\n";
    out += "Incident Identifier: " + incidentID() + "\n" + keyLine +
           "Hardware Model:      " + hardwareModel() + "\n";
    out += "Process:             " + orUnknown(procInfoName_) + " [" + pidText(pid_) + "]\n" +
           "Path:                " + orUnknown(userAppName_) + "\n" +
           "Identifier:          " + orUnknown(processIdentifier()) + "\n" +
           "Version:             " + processVersion() + "\n" +
           (is_beta_ ? "Beta:                YES\n" : "") +
           "Code Type:           " + cpuTypeDescription() + " (Native)\n" +
           "Parent Process:      " + orUnknown(parentProcessName_) + " [" + pidText(ppid_) +
           "]\n\n";
    // Seconds and microseconds are joined into one fractional time: 100 and 250000 become 100.25.
    double launch = static_cast<double>(procStartSeconds_) + procStartMicroseconds_ / 1e6;
    // The report version depends on whether activity information is present, since that can add
    // sections to the log.
    out += "Date/Time:           " + localText(date_, kDateFormat) + "\n" +
           "Launch Time:         " + localText(launch, kDateFormat) + "\n" +
           "OS Version:          " + systemVersionDescription() + "\n" +
           systemIDWithDescription(true) +
           "Report Version:      " + (activityInfo_ ? "105" : "104") + "\n\n";
    // The signal appears in parentheses only if there was one; the codes may be empty, which
    // leaves a blank line.
    out += "Exception Type:  " + exceptionTypeDescription() +
           (signal_ != 0 ? " (" + signalName() + ")" : "") + "\n" +
           exceptionCodesDescriptionWithPrefix(true) + "\n";
    // The crashed thread takes precedence, and a highlighted one is named only without it.
    // Negative numbers mean not known; thread 0 is valid.
    if (crashedThreadNumber_ >= 0) {
        out += formatText("Triggered by Thread:  %d\n\n", crashedThreadNumber_);
    } else if (highlightedThreadNumber_ >= 0) {
        out += formatText("Highlighted Thread:  %d\n\n", highlightedThreadNumber_);
    } else {
        out += "Triggered by Thread:  Unknown\n\n";
    }
    if (!applicationSpecificInfo_.empty()) {
        out += "Application Specific Information:\n" + withLineEnd(applicationSpecificInfo_) + "\n";
    }
    out += getSyslogForPid(pid_, "Filtered syslog:\n");
    if (!internalError_.empty()) {
        out += "Error Formulating Crash Report:\n" + withLineEnd(internalError_) + "\n";
    }
    // The flag alone decides on this section, so a fatal error without text still shows, as
    // "(null)".
    if (fatalVeskError_) {
        std::string text = veskErrorString_.empty() ? "(null)" : veskErrorString_;
        out += "Vesk Error Message:\n  " + withLineEnd(text) + "\n";
    }
    if (!lastExceptionBacktrace_.empty()) {
        out += "Last Exception Backtrace:\n" + lastExceptionBacktrace_ + "\n\n";
    }
    // After an exec failure the breadcrumbs, trace buffer, backtraces and registers are all left
    // out, while the binary images below are still listed.
    if (!execFailureError_) {
        if (activityInfo_ && activityInfo_->hasBreadcrumbs()) {
            out += "Breadcrumb Trail: (reverse chronological seconds)\n" +
                   activityInfo_->breadcrumbDescription() + "\n";
        }
        if (activityInfo_ && activityInfo_->hasGlobalTraceBuffer()) {
            out += activityInfo_->globalTraceBufferDescriptionWithBinaryImages(binaryImages());
        }
        out += backtraceDescription() + threadStateDescription() + "\n";
    }
    // Both microstackshots and the diagnostic tools are asked for by pid, so an unknown process
    // gets neither.
    bool resource = exceptionType_ == kExceptionResource && pid_ != 0;
    if (resource) {
        out += microstackshotDescription();
    }
    out += binaryImagesDescription();
    // The tools run while the text is being built, so the call to description waits for their
    // output.
    if (resource && excResourceType() == 3) {
        out += diagnosticToolsDescription();
    }
    return out;
}

// Types count from 1, so type 11 is entry 10, "EXC_RESOURCE". Types outside the table print as
// eight hex digits: 13 gives "0000000D".
std::string CrashReport::exceptionTypeDescription() const {
    static const char* const names[] = {"EXC_BAD_ACCESS", "EXC_BAD_INSTRUCTION", "EXC_ARITHMETIC",
                                        "EXC_EMULATION",  "EXC_SOFTWARE",        "EXC_BREAKPOINT",
                                        "EXC_SYSCALL",    "EXC_MACH_SYSCALL",    "EXC_RPC_ALERT",
                                        "EXC_CRASH",      "EXC_RESOURCE",        "EXC_GUARD"};
    if (exceptionType_ >= 1 && exceptionType_ <= 12) {
        return names[exceptionType_ - 1];
    }
    return formatText("%08X", static_cast<unsigned>(exceptionType_));
}

std::string CrashReport::signalName() const {
    static const char* const names[] = {
        "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP", "SIGABRT", "SIGEMT", "SIGFPE",
        "SIGKILL", "SIGBUS",    "SIGSEGV", "SIGSYS",   "SIGPIPE", "SIGALRM", "SIGTRM", "SIGURG",
        "SIGSTOP", "SIGTSTP",   "SIGCONT", "SIGCHLD",  "SIGTTIN", "SIGTTOU", "SIGIO",  "SIGXCPU",
        "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGINFO", "SIGUSR1", "SIGUSR2"};
    if (signal_ == 0) {
        return "";
    }
    // Signal 9 is handled before the table because its text also depends on the process's code
    // signing flags, which are looked up by pid at this moment.
    if (signal_ == 9) {
        constexpr std::uint32_t kKilledByCodeSigning = 0x1000000;
        bool codeSigning = orvo::ProcessRecords::codeSigningFlags(pid_) & kKilledByCodeSigning;
        return codeSigning ? "SIGKILL - CODESIGNING" : "SIGKILL";
    }
    // The table starts at signal 1, hence the shift by one; numbers outside it print as "Signal"
    // and the value.
    if (signal_ >= 1 && signal_ <= 31) {
        return names[signal_ - 1];
    }
    return formatText("Signal %d", signal_);
}

// The 64-bit types are the 32-bit values with 0x1000000 added: 7 becomes 0x1000007 and 12 becomes
// 0x100000C. Other types print as hex.
std::string CrashReport::cpuTypeDescription() const {
    switch (cpuType_) {
        case 7:
            return "X86";
        case 12:
            return "ARM";
        case 0x1000007:
            return "X86-64";
        case 0x100000C:
            return "ARM-64";
        default:
            return formatText("%08X", static_cast<unsigned>(cpuType_));
    }
}

}  // namespace stallwatch
