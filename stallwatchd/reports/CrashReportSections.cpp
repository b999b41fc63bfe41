// CrashReport: the sections of the crash log: exception detail, registers, backtraces and
// binary images.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/ReportFormat.h"

namespace stallwatch {

namespace {

// Names the bits set from bit 32 upward, in the order of the list; bits beyond the list are
// ignored. With the port names, bits 32 and 34 give "DESTROY, SET_CONTEXT".
std::string flavours(std::uint64_t code, const std::vector<const char*>& names) {
    std::string out;
    for (std::size_t bit = 0; bit < names.size(); ++bit) {
        if (code & (std::uint64_t{1} << (32 + bit))) {
            out += (out.empty() ? "" : ", ") + std::string(names[bit]);
        }
    }
    return out;
}

const char* badAccessKind(std::uint64_t code) {
    switch (code) {
        case 1:
            return "KERN_INVALID_ADDRESS";
        case 2:
            return "KERN_PROTECTION_FAILURE";
        case 0x101:
            return "EXC_ARM_DA_ALIGN";
        case 0x102:
            return "EXC_ARM_DA_DEBUG";
        case 0x103:
            return "EXC_ARM_SP_ALIGN";
        case 0x104:
            return "EXC_ARM_SWP";
        default:
            return "unknown";
    }
}

// The decoded form of the exception codes, which exceptionCodesDescriptionWithPrefix prints with
// or without labels. Messages start with a space because they are joined straight onto what
// precedes them.
struct Detail {
    std::string subtype;
    std::string message;
    // False when there is no message, so that no empty "Exception Message:" line is printed.
    bool messageLabel = true;
};

// Decodes the packed codes of guard (12), resource (11) and bad access (1) exceptions. An empty
// result makes the caller print the raw codes instead.
std::optional<Detail> detailOf(std::int32_t type, std::uint64_t c0, std::uint64_t c1) {
    auto u = [](std::uint64_t v) { return static_cast<unsigned>(v); };
    // The top three bits select the layout of the rest: 0x2000000000000000 gives 1 and
    // 0x4000000000000000 gives 2. The same kind means different things for types 11 and 12, so
    // both are tested together.
    std::uint64_t kind = c0 >> 61;
    // The low 28 bits hold the port, the bits from 32 up the violation and c1 the guard value. A
    // c0 of 0x2000000200000103 reads as MOD_REFS on mach port 259.
    if (type == 12 && kind == 1) {
        return Detail{"GUARD_TYPE_MACH_PORT",
                      formatText(" %s on mach port %u (guarded with 0x%016" PRIx64 ")",
                                 flavours(c0, {"DESTROY", "MOD_REFS", "SET_CONTEXT", "UNGUARDED",
                                               "INCORRECT_GUARD"})
                                     .c_str(),
                                 u(c0 & 0x0FFFFFFF), c1)};
    }
    if (type == 12 && kind == 2) {
        return Detail{"GUARD_TYPE_FD",
                      formatText(" %s on file descriptor %u (guarded with 0x%016" PRIx64 ")",
                                 flavours(c0, {"CLOSE", "DUP", "SOCKET_IPC", "FILEPORT"}).c_str(),
                                 u(c0 & 0x0FFFFFFF), c1)};
    }
    // The limit sits in bits 0 to 6 and the period in the 25 bits above; bits 58 to 60 tell the
    // fatal variant. A c0 of 0x2000000000005A32 with c1 0x50 reads as limit 50%, observed 80% over
    // 180 secs.
    if (type == 11 && kind == 1) {
        return Detail{((c0 >> 58) & 7) == 2 ? "CPU_FATAL" : "CPU",
                      formatText(" (Limit %u%%) Observed %u%% over %u secs", u(c0 & 0x7F),
                                 u(c1 & 0x7F), u((c0 >> 7) & 0x1FFFFFF))};
    }
    // Here the limit has 12 bits and the period starts at bit 20: 0x4000000012C00096 is a limit of
    // 150 per second over 300 secs. The observed rate is the low 20 bits of c1.
    if (type == 11 && kind == 2) {
        return Detail{"WAKEUPS",
                      formatText(" (Limit %u/sec) Observed %u/sec over %u secs", u(c0 & 0xFFF),
                                 u(c1 & 0xFFFFF), u((c0 >> 20) & 0xFFFFF))};
    }
    // The limit is 13 bits wide, so it can show at most 8191 MB; c1 is not used.
    if (type == 11 && kind == 3) {
        return Detail{"MEMORY",
                      formatText(" (Limit %u MB) Crossed High Water Mark", u(c0 & 0x1FFF))};
    }
    // For bad access c0 is a plain code, not a packed one, and c1 is the address. Codes without a
    // name still give a detail, with "unknown" as the kind.
    if (type == 1) {
        return Detail{formatText("%s at 0x%016" PRIx64, badAccessKind(c0), c1), "", false};
    }
    return std::nullopt;
}

std::string threadLabel(std::int32_t number) {
    return number < 0 ? "Unknown thread" : formatText("Thread %d", number);
}

// Makes the identifier exactly 30 characters so the address column lines up. Shorter ones are
// padded; longer ones keep their last 27 behind "...", so a 40-character name loses its first 13.
std::string fitIdentifier(const std::string& identifier) {
    if (identifier.size() < 31) {
        return identifier + std::string(30 - identifier.size(), ' ');
    }
    return "..." + identifier.substr(identifier.size() - 27);
}

}  // namespace

// Tries the decoded detail first, then the launch hang, and falls back to raw codes only if both
// left the text empty. Without any codes the result can be empty.
std::string CrashReport::exceptionCodesDescriptionWithPrefix(bool withLabels) const {
    // Codes that were not given read as 0, never past the codes there are.
    std::uint64_t c0 =
        exceptionCode_.size() > 0 ? static_cast<std::uint64_t>(exceptionCode_[0]) : 0;
    std::uint64_t c1 =
        exceptionCode_.size() > 1 ? static_cast<std::uint64_t>(exceptionCode_[1]) : 0;
    std::string text;
    if (auto detail = detailOf(exceptionType_, c0, c1)) {
        if (withLabels) {
            text = "Exception Subtype: " + detail->subtype;
            if (detail->messageLabel) {
                text += "\nException Message:" + detail->message;
            }
        } else {
            text = detail->subtype + detail->message;
        }
    }
    constexpr std::uint32_t kLaunchInProgress = 0x8;
    // A launch hang is recognised by signal 6 together with the process flag, not by the exception
    // type, so it is tested apart from detailOf.
    if (signal_ == 6 && (procDirtyFlags_ & kLaunchInProgress)) {
        const char* message = " The extension took too much time to initialize";
        if (withLabels) {
            text = std::string("Exception Subtype: LAUNCH_HANG\nException Message:") + message;
        } else {
            text += std::string("LAUNCH_HANG") + message;
        }
    }
    if (text.empty() && !exceptionCode_.empty()) {
        text = withLabels ? "Exception Codes: " : "";
        // All codes are listed here, not just the first two that detailOf looks at.
        for (std::size_t i = 0; i < exceptionCode_.size(); ++i) {
            text += formatText("%s0x%016" PRIx64, i ? ", " : "",
                               static_cast<std::uint64_t>(exceptionCode_[i]));
        }
    }
    return text;
}

// Reads the saved state as 32-bit words. The first two are not registers, so the values start at
// w[2] in both layouts.
std::string CrashReport::threadStateDescription() const {
    std::string label = threadLabel(crashedThreadNumber_);
    const auto& w = threadState_;
    if (threadStateFlavor_ == 1 || threadStateFlavor_ == 6) {
        // The first word chooses between the layouts: 9 means the 32-bit one, where each register
        // takes a single word.
        if (w[0] == 9) {
            return formatText(
                "%s crashed with ARM Thread State (32-bit):\n"
                "    r0: 0x%08x    r1: 0x%08x      r2: 0x%08x      r3: 0x%08x\n"
                "    r4: 0x%08x    r5: 0x%08x      r6: 0x%08x      r7: 0x%08x\n"
                "    r8: 0x%08x    r9: 0x%08x     r10: 0x%08x     r11: 0x%08x\n"
                "    ip: 0x%08x    sp: 0x%08x      lr: 0x%08x      pc: 0x%08x\n"
                "  cpsr: 0x%08x\n",
                label.c_str(), w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                w[13], w[14], w[15], w[16], w[17], w[18]);
        }
        std::uint64_t x[33];
        for (std::size_t i = 0; i < 33; ++i) {
            // Each register is two words, low half first: x0 is w[2] and w[3], pc is w[66] and
            // w[67]. The high half is widened before the shift, since shifting a 32-bit value by
            // 32 is undefined.
            x[i] = w[2 + 2 * i] | (static_cast<std::uint64_t>(w[3 + 2 * i]) << 32);
        }
        std::string out = label + " crashed with ARM Thread State (64-bit):\n";
        // One label per register in the order of x, from x0 to x28, then fp, lr, sp and pc. The
        // labels carry the spacing and line breaks too, so order and count must match the array.
        const char* rows[] = {
            "    x0: ",   "   x1: ",    "   x2: ",    "   x3: ", "\n    x4: ", "   x5: ",
            "   x6: ",    "   x7: ",    "\n    x8: ", "   x9: ", "  x10: ",    "  x11: ",
            "\n   x12: ", "  x13: ",    "  x14: ",    "  x15: ", "\n   x16: ", "  x17: ",
            "  x18: ",    "  x19: ",    "\n   x20: ", "  x21: ", "  x22: ",    "  x23: ",
            "\n   x24: ", "  x25: ",    "  x26: ",    "  x27: ", "\n   x28: ", "  fp: ",
            "   lr: ",    "\n    sp: ", "   pc: "};
        for (std::size_t i = 0; i < 33; ++i) {
            out += formatText("%s0x%016" PRIx64, rows[i], x[i]);
        }
        // The status register is a single word right after pc, so this layout needs at least 69
        // words.
        out += formatText(" cpsr: 0x%08x\n", w[68]);
        return out;
    }
    // An unknown flavor is reported only if some state was captured; flavor 5 or a count of 0
    // means there is nothing to show.
    if (threadStateFlavor_ != 5 && threadStateCount_ != 0) {
        return formatText("%s crashed with unknown flavor: %d, state_count: %d\n", label.c_str(),
                          threadStateFlavor_, static_cast<int>(threadStateCount_));
    }
    return "No thread state (register information) available";
}

// Writes the threads in order, each position being the thread number that is compared with
// crashedThreadNumber_. A crashed number of -1 therefore marks no thread.
std::string CrashReport::backtraceDescription() {
    std::string out;
    for (std::size_t i = 0; i < backtraces_.size(); ++i) {
        int number = static_cast<int>(i);
        bool crashed = number == crashedThreadNumber_;
        // The name list may be shorter than the list of backtraces, so the index is checked before
        // use.
        if (i < threadNames_.size() && !threadNames_[i].empty()) {
            out += formatText("Thread %d name:  %s\n", number, threadNames_[i].c_str());
        }
        // In a resource exception the thread is blamed for the usage rather than crashed, and is
        // marked "Attributed".
        const char* mark =
            crashed ? (exceptionType_ == kExceptionResource ? " Attributed" : " Crashed") : "";
        out += formatText("Thread %d%s:\n", number, mark);
        for (std::size_t j = 0; j < backtraces_[i].size(); ++j) {
            const BacktraceFrame& frame = backtraces_[i][j];
            const BinaryImage* image = binaryImageDictionaryForAddress(frame.address);
            std::string identifier = fitIdentifier(image ? image->identifier : "???");
            // The width includes the 0x prefix: 18 leaves 16 digits for a 64-bit process and 10
            // leaves 8 for a 32-bit one.
            out += formatText(is64Bit_ ? "%-3d %s\t%#018" PRIx64 " " : "%-3d %s\t%#010" PRIx64 " ",
                              static_cast<int>(j), identifier.c_str(), frame.address);
            // A symbol name is usable only with its start address. Otherwise the image start is
            // the base: address 0x1000042A0 in an image at 0x100004000 prints "0x100004000 + 672".
            // With no image the base is 0.
            if (frame.symbol && frame.symbolStart) {
                out += formatText("%s + %" PRId64, frame.symbol->c_str(),
                                  static_cast<std::int64_t>(frame.address - *frame.symbolStart));
            } else {
                std::uint64_t start = image ? image->startAddress.value_or(0) : 0;
                out += formatText("%#" PRIx64 " + %" PRId64, start,
                                  static_cast<std::int64_t>(frame.address - start));
            }
            if (frame.sourceFile && frame.sourceLine) {
                out += formatText(" (%s:%d)", frame.sourceFile->c_str(),
                                  static_cast<int>(*frame.sourceLine));
            }
            out += "\n";
        }
        out += "\n";
        // The crashed thread's activity goes directly below its own backtrace, before the next
        // thread.
        if (crashed && activityInfo_ && activityInfo_->hasCrashedThreadActivity()) {
            out += activityInfo_->crashedThreadActivityDescriptionWithBinaryImages(binaryImages());
        }
    }
    return out.empty() ? "Backtrace not available\n\n" : out;
}

// An image needs both a start address and a UUID to get a line; one without either is left out
// silently.
void CrashReport::appendToDescription(std::string& out, const BinaryImage& image) {
    if (!image.startAddress || !image.uuid) {
        return;
    }
    std::string uuid;
    for (std::uint8_t byte : *image.uuid) {
        uuid += formatText("%02x", byte);
    }
    std::uint64_t start = *image.startAddress;
    // The printed range includes its last byte: start 0x4000 with size 0x1000 ends at 0x4fff.
    std::uint64_t last = start + image.size.value_or(0) - 1;
    out += formatText("%p - %p %s %s  <%s> %s\n",
                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(start)),
                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(last)),
                      image.identifier.empty() ? "???" : image.identifier.c_str(),
                      image.architecture.c_str(), uuid.c_str(), image.path.c_str());
}

std::string CrashReport::binaryImagesDescription() {
    const std::vector<BinaryImage>& images = binaryImages();
    std::string out;
    if (images.empty()) {
        out = "Binary images description not available\n\n";
    } else {
        out = "Binary Images:\n";
        for (const BinaryImage& image : images) {
            appendToDescription(out, image);
        }
    }
    // The activity's external images are listed separately, even when the process's own list is
    // empty.
    if (activityInfo_ && !activityInfo_->externalBinaryImages().empty()) {
        out += "\nExternal Binary Images:\n";
        for (const BinaryImage& image : activityInfo_->externalBinaryImages()) {
            appendToDescription(out, image);
        }
    }
    return out;
}

}  // namespace stallwatch
