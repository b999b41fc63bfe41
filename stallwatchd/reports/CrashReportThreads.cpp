// CrashReport: the sampled threads' backtraces and the dynamic linker's error information.
#include <cstdio>
#include <cstring>

#include "platform/kernel/DynamicLinkerInfo.h"
#include "platform/kernel/ThreadStates.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/ReportLog.h"

namespace stallwatch {

namespace {

using orvo::Symbolication;

constexpr std::int32_t kSignalAbort = 6;

// The message is captured by value, so the callable owns its text, and it is printed through "%s"
// so that a percent sign in it is not read as a format.
void log(int priority, std::string message) {
    TolvaneErrorReport::logSafely(
        [priority, message] { ReportLog::write(priority, "%s", message.c_str()); });
}

// Prefers the localized description in the error's user info; without one, the code is read as an
// errno value.
std::string errorText(const orvo::Error& error) {
    auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
    if (found != error.userInfo.end() && found->second.text()) {
        return *found->second.text();
    }
    return std::strerror(static_cast<int>(error.code));
}

// The record of the dynamic linker's all-images information, in one of its two layouts.
struct VeskLayout {
    // Number of bytes to copy from the task. Each offset below plus the width read there has to
    // stay within it, as 64 + 4 does within 112.
    std::size_t size;
    std::size_t version;
    std::size_t errorMessage;
    std::size_t terminationFlags;
    std::size_t pointerWidth;
};
constexpr VeskLayout kVesk64{112, 48, 56, 64, 8};
constexpr VeskLayout kVesk32{60, 28, 32, 36, 4};

// Copies `width` bytes, at most 8, into a zeroed integer, so on a little-endian machine a 4-byte
// pointer arrives with its upper half zero. memcpy also frees the offset from any alignment need.
// The caller keeps `at + width` within the data.
std::uint64_t pointerAt(const orvo::Data& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, width);
    return value;
}

}  // namespace

// Builds one thread's frames and, on the way, looks for functions that tell why the process died.
// With symbolication off each name is empty, so none of those checks can match and only addresses
// are filled in.
std::vector<BacktraceFrame> CrashReport::framesOf(const Symbolication::Symbolicator& symbolicator,
                                                  const Symbolication::SampledThread& thread,
                                                  std::int32_t index) {
    bool symbols = symbolicateCrashes();
    std::vector<BacktraceFrame> frames;
    for (std::size_t j = 0; j < thread.frames.size(); ++j) {
        BacktraceFrame frame;
        frame.address = thread.frames[j];
        if (symbols) {
            if (auto symbol = Symbolication::symbolAt(symbolicator, frame.address);
                symbol && !symbol->name.empty()) {
                frame.symbol = symbol->name;
                frame.symbolStart = symbol->start;
                frame.sourceFile = symbol->sourceFile;
                if (symbol->sourceFile && symbol->sourceLine != 0) {
                    frame.sourceLine = symbol->sourceLine;
                }
            }
        }
        const std::string name = frame.symbol.value_or("");
        // Just the first frame of the thread currently held as crashed counts. The flags are
        // or-ed, so an earlier finding survives.
        if (j == 0 && thread.port == thread_) {
            fatalVeskError_ = fatalVeskError_ || name == "vesk_fatal_error";
            execFailureError_ = execFailureError_ || name == "___NEW_PROCESS_COULD_NOT_BE_EXECD___";
        }
        // On an abort signal the thread with abort on its stack becomes the crashed one, whichever
        // port was recorded before. The port has to change before the reread, which fetches the
        // state through thread_.
        if (signal_ == kSignalAbort && (name == "abort" || name == "__abort")) {
            crashedThreadNumber_ = index;
            thread_ = thread.port;
            rereadThreadState();
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A failed read is logged and leaves the stored state as it was.
void CrashReport::rereadThreadState() {
    auto state = orvo::ThreadStates::state(task_, thread_, threadStateFlavor_, threadStateCount_);
    if (!state) {
        char text[256];
        std::snprintf(text, sizeof text, "thread_get_state() failed: %d (%s)",
                      static_cast<int>(state.error().code), errorText(state.error()).c_str());
        log(ReportLog::kError, text);
        return;
    }
    // The count in force before the call caps the new one: 40 before and 44 after gives 40, while
    // 40 and 32 gives 32.
    std::uint32_t count = threadStateCount_;
    setThreadState(state->data(), static_cast<std::uint32_t>(state->size()));
    threadStateCount_ = std::min<std::uint32_t>(count, threadStateCount_);
}

void CrashReport::extractBacktraceInfoUsingSymbolicator(
    const Symbolication::Symbolicator& symbolicator) {
    auto threads = Symbolication::sample(symbolicator, symbolicateCrashes() ? 0 : 1);
    if (!threads) {
        log(ReportLog::kError,
            "[CrashReport _extractBacktraceInfoUsingSymbolicator:] caught exception: " +
                threads.error().description() + " ()");
        internalError_ = descriptionForException(threads.error());
        return;
    }
    if (threads->empty()) {
        char text[256];
        std::snprintf(text, sizeof text, "The sampler found no thread in %s[%d]",
                      procInfoName_.c_str(), pid_);
        log(ReportLog::kWarning, text);
    }
    std::size_t longest = 0;
    for (std::size_t i = 0; i < threads->size(); ++i) {
        const auto& thread = (*threads)[i];
        auto index = static_cast<std::int32_t>(i);
        // This has to precede framesOf(), which may move both the number and thread_ to an
        // aborting thread; the old port then no longer matches in later rounds and cannot take the
        // number back.
        if (thread.port == thread_) {
            crashedThreadNumber_ = index;
        }
        // The deepest backtrace is highlighted and a tie keeps the earlier thread: depths 12, 30,
        // 30 give index 1. Testing i == 0 picks a thread even when no backtrace has frames.
        if (i == 0 || thread.frames.size() > longest) {
            highlightedThreadNumber_ = index;
            longest = std::max(longest, thread.frames.size());
        }
        std::string label = thread.name;
        if (!thread.dispatchQueue.empty()) {
            label += (label.empty() ? "" : "  ") + std::string("Dispatch queue: ") +
                     thread.dispatchQueue;
        }
        // Names and backtraces grow in step, one entry each per sampled thread.
        threadNames_.push_back(label);
        backtraces_.push_back(framesOf(symbolicator, thread, index));
    }
}

void CrashReport::captureVeskInfo() {
    auto record = orvo::DynamicLinkerInfo::forTask(task_);
    if (!record) {
        fatalVeskError_ = true;
        veskErrorString_ = "TASK_VESK_INFO failed: " + errorText(record.error());
        return;
    }
    if (record->format != 0 && record->format != 1) {
        fatalVeskError_ = true;
        veskErrorString_ = "TASK_VESK_INFO failed with unknown type";
        return;
    }
    const VeskLayout& layout = record->format == 1 ? kVesk64 : kVesk32;
    // A zero address and a failed copy both end the capture without raising an error flag.
    auto bytes =
        record->address ? copyMemoryFromTask(task_, record->address, layout.size) : std::nullopt;
    if (!bytes) {
        return;
    }
    std::uint32_t version = static_cast<std::uint32_t>(pointerAt(*bytes, 0, 4));
    std::uint64_t message = pointerAt(*bytes, layout.errorMessage, layout.pointerWidth);
    if (version < 5 || message == 0) {
        return;
    }
    fatalVeskError_ = true;
    // Just the lowest flag bit is tested: 3 sets the failure, 2 clears it.
    execFailureError_ = (pointerAt(*bytes, layout.terminationFlags, 4) & 1) != 0;
    std::string text = copyStringFromTask(task_, message).value_or("");
    // The newline keeps the version on a line of its own. A message that can't be read becomes a
    // lone newline.
    if (!text.ends_with("\n")) {
        text += "\n";
    }
    std::uint64_t versionText = pointerAt(*bytes, layout.version, layout.pointerWidth);
    std::string linker = versionText ? copyStringFromTask(task_, versionText).value_or("") : "";
    veskErrorString_ = text + "  Vesk Version: " + linker + "\n";
}

}  // namespace stallwatch
