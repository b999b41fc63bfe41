// CrashReport: the crash report of one task.
//
// Creation gathers everything the report says about the crashed process: the exception and the
// signal behind it, the process facts (kernel record, process information, parent), the crashed
// thread's registers, every thread's backtrace from the sampler with symbols when symbolication
// is wanted, the loaded images, the notes the process left in its memory for a crash reporter,
// the dynamic linker's error information and the activity information. Creation never fails as
// a whole: a step that cannot be done is logged (through logSafely) and skipped, or ends the
// gathering early. The text is made on demand by description().
//
// Outside input: the process's memory and its notes are bounded (texts at most two pages, a
// register state at most 144 words, hints a dictionary of at most kMaxHints entries), and a
// notes file is read and removed only when it lies inside the reporter's own notes folder
// (kNotesFolder under the device root) as a regular file of at most kMaxNotesFile bytes.
//
// Threads: one thread creates and reads a report.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/kernel/Symbolication.h"
#include "stallwatchd/reports/BinaryImage.h"
#include "stallwatchd/reports/OSActivityInfo.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

namespace stallwatch {

inline constexpr const char* kPellowtrackerDomain = "com.tolvane.Pellowtracker";
inline constexpr const char* kNotesFolder = "/var/mobile/Library/Logs/Pellowtracker";
// The platform's base library, which keeps the last uncaught exception's backtrace.
inline constexpr const char* kBaseLibraryImage = "libtolvane_base.so";

struct merged_stack_frame;

// The diagnostic tools run for memory-limit reports: their paths and the short names of their
// headings (settings of the deployment).
struct DiagnosticTools {
    std::string memoryMapTool = "/usr/bin/pmap";
    std::string memoryMapName = "pmap";
    std::string heapTool = "/usr/libexec/stallwatchd/heap";
    std::string heapName = "heap";
};

struct BacktraceFrame {
    std::uint64_t address = 0;
    std::optional<std::string> symbol;
    std::optional<std::uint64_t> symbolStart;  // "AddressRangeLocationKey"
    std::optional<std::string> sourceFile;
    std::optional<std::uint32_t> sourceLine;
};

class CrashReport : public TolvaneErrorReport {
public:
    static constexpr std::uint32_t kNoPort = 0xFFFFFFFF;
    static constexpr std::size_t kMaxThreadStateWords = 144;
    static constexpr std::size_t kMaxHints = 1024;
    static constexpr std::size_t kMaxNotesFile = 64 * 1024;
    static constexpr std::int32_t kExceptionCrash = 10;
    static constexpr std::int32_t kExceptionResource = 11;

    // initWithTask:exceptionType:exceptionCode:exceptionCodeCount:thread:threadStateFlavor:
    // threadState:threadStateCount:
    CrashReport(std::uint32_t task, std::int32_t exceptionType,
                std::vector<std::int64_t> exceptionCode, std::uint32_t thread,
                std::int32_t threadStateFlavor, const std::uint32_t* threadState,
                std::uint32_t threadStateCount);

    void loadBundleInfo();
    static bool symbolicateCrashes();
    static void forgetSymbolicateCrashesForTesting();

    const std::vector<BinaryImage>& binaryImages();
    const BinaryImage* binaryImageDictionaryForAddress(std::uint64_t address);
    void setApplicationSpecificInformation(const char* text);

    double date() const { return date_; }
    std::uint32_t task() const { return task_; }
    pid_t pid() const { return pid_; }
    pid_t parentPid() const { return ppid_; }
    std::int32_t cpuType() const { return cpuType_; }
    std::uint32_t uid() const override { return uid_; }
    bool is64Bit() const { return is64Bit_; }
    std::int32_t exceptionType() const { return exceptionType_; }
    const std::vector<std::int64_t>& exceptionCode() const { return exceptionCode_; }
    std::int32_t signal() const { return signal_; }
    std::uint32_t thread() const { return thread_; }
    const std::map<std::string, std::string>& environment() const { return environment_; }
    const std::string& procTableName() const { return procTableName_; }
    const std::string& processName() const { return procInfoName_; }
    const std::string& executablePath() const { return userAppName_; }
    const std::string& parentProcessName() const { return parentProcessName_; }
    const std::string& applicationSpecificInformation() const { return applicationSpecificInfo_; }
    const std::string& lastExceptionBacktrace() const { return lastExceptionBacktrace_; }
    const std::string& internalError() const { return internalError_; }
    const std::string& veskErrorString() const { return veskErrorString_; }
    bool isVeskError() const { return fatalVeskError_; }
    bool execFailureError() const { return execFailureError_; }
    std::uint32_t procDirtyFlags() const { return procDirtyFlags_; }
    std::int32_t crashedThreadNumber() const { return crashedThreadNumber_; }
    std::int32_t highlightedThreadNumber() const { return highlightedThreadNumber_; }
    const std::vector<std::vector<BacktraceFrame>>& backtraces() const { return backtraces_; }
    const std::vector<std::string>& threadNames() const { return threadNames_; }
    const std::array<std::uint32_t, kMaxThreadStateWords>& threadState() const {
        return threadState_;
    }
    std::int32_t threadStateFlavor() const { return threadStateFlavor_; }
    std::uint32_t threadStateCount() const { return threadStateCount_; }
    const orvo::Dictionary& binaryImageHints() const { return binaryImageHints_; }
    const OSActivityInfo* activityInfo() const { return activityInfo_.get(); }
    const std::string& bundle_id() const { return bundle_id_; }
    const std::string& bundle_vers() const { return bundle_vers_; }
    const std::string& short_vers() const { return short_vers_; }
    const std::optional<std::int64_t>& store_item_id() const { return store_item_id_; }
    const std::string& cohort_id() const { return cohort_id_; }
    const std::string& vendor_id() const { return vendor_id_; }
    bool is_beta() const { return is_beta_; }
    bool is_first_party() const { return is_first_party_; }
    const std::string& slice_uuid() const { return slice_uuid_; }
    std::string processIdentifier() const;
    std::string processVersion() const;
    std::int32_t excResourceType() const;

    // The crash log text (description) and its sections.
    std::string description() override;
    std::string exceptionCodesDescriptionWithPrefix(bool withLabels) const;
    std::string exceptionTypeDescription() const;
    std::string signalName() const;
    std::string cpuTypeDescription() const;
    std::string systemVersionDescription() const;
    std::string threadStateDescription() const;
    std::string backtraceDescription();
    std::string binaryImagesDescription();
    static void appendToDescription(std::string& out, const BinaryImage& image);

    // The resource sections (exception type 11 with a pid): the microstackshot call tree, and
    // for memory limits the diagnostic tools' output.
    std::string microstackshotDescription();
    std::string diagnosticToolsDescription() const;
    void appendStack(const std::vector<std::unique_ptr<merged_stack_frame>>& list, std::string& out,
                     int indent, int width);
    static void setDiagnosticToolsForTesting(std::optional<DiagnosticTools> tools);

    // Memory of the subject: the pages covering the range are read; none when unreadable.
    std::optional<orvo::Data> copyMemoryFromTask(std::uint32_t task, std::uint64_t address,
                                                 std::size_t size) const;
    // The text at an address, up to its NUL, within twice the page size.
    std::optional<std::string> copyStringFromTask(std::uint32_t task, std::uint64_t address) const;
    // The pointer stored at a symbol's address (0 when unreadable).
    std::uint64_t readAddressFromMemory(std::uint64_t address) const;

private:
    void decodeCrashException();
    bool findTaskAndPid();
    void readProcessFacts();
    void readProcessInformation();
    void runSymbolicatorSteps();
    bool wantsActivityInformation() const;
    void extractLastExceptionBacktraceUsingSymbolicator(
        const orvo::Symbolication::Symbolicator& symbolicator);
    void extractBinaryImageInfoUsingSymbolicator(
        const orvo::Symbolication::Symbolicator& symbolicator);
    BinaryImage binaryImageFrom(const orvo::Symbolication::Image& image) const;
    void extractPellowtrackerInfoFromSymbolOwner(const orvo::Symbolication::Image& image);
    void extractPellowtrackerFileFromSymbolOwner(const orvo::Symbolication::Image& image);
    void extractPellowtrackerBinaryImageHintsFromSymbolOwner(
        const orvo::Symbolication::Image& image);
    void extractBacktraceInfoUsingSymbolicator(
        const orvo::Symbolication::Symbolicator& symbolicator);
    std::vector<BacktraceFrame> framesOf(const orvo::Symbolication::Symbolicator& symbolicator,
                                         const orvo::Symbolication::SampledThread& thread,
                                         std::int32_t index);
    void rereadThreadState();
    void captureVeskInfo();
    void setThreadState(const std::uint32_t* words, std::uint32_t count);

    std::uint32_t task_ = 0;
    pid_t pid_ = 0;
    pid_t ppid_ = 0;
    std::uint32_t uid_ = 0;
    std::int64_t procStartSeconds_ = 0;
    std::int32_t procStartMicroseconds_ = 0;
    bool is64Bit_ = false;
    std::int32_t cpuType_ = 0;
    std::string procInfoName_;
    std::string procTableName_;
    std::string userAppName_;
    std::string parentProcessName_;
    std::map<std::string, std::string> environment_;
    std::uint32_t procDirtyFlags_ = 0;
    std::string slice_uuid_;
    double date_ = 0;
    std::int32_t exceptionType_ = 0;
    std::vector<std::int64_t> exceptionCode_;
    std::int32_t signal_ = 0;
    std::uint32_t thread_ = kNoPort;
    std::array<std::uint32_t, kMaxThreadStateWords> threadState_{};
    std::int32_t threadStateFlavor_ = 0;
    std::uint32_t threadStateCount_ = 0;
    std::int32_t crashedThreadNumber_ = -1;
    std::int32_t highlightedThreadNumber_ = -1;
    std::vector<std::vector<BacktraceFrame>> backtraces_;
    std::vector<std::string> threadNames_;
    std::vector<BinaryImage> binaryImages_;
    orvo::Dictionary binaryImageHints_;
    bool binaryImagePostProcessingComplete_ = false;
    std::string applicationSpecificInfo_;
    std::string lastExceptionBacktrace_;
    std::string internalError_;
    std::string veskErrorString_;
    bool fatalVeskError_ = false;
    bool execFailureError_ = false;
    std::unique_ptr<OSActivityInfo> activityInfo_;
    std::string bundle_id_;
    std::string bundle_vers_;
    std::string short_vers_;
    std::optional<std::int64_t> store_item_id_;
    std::string cohort_id_;
    std::string vendor_id_;
    bool is_first_party_ = false;
    bool is_beta_ = false;
};

// The last-exception text rewritten: "(" then spaces, "0x%llx" numbers and the closing ")";
// empty unless the text begins with "(" and ends with ")".
std::string rewriteLastExceptionBacktrace(const std::string& text);
// The report form of an error raised by the platform while gathering: its description, "\n",
// then its call-stack addresses, one "0x%08x\n" each (none are known here).
std::string descriptionForException(const orvo::Error& error);

}  // namespace stallwatch
