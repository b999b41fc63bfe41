// CrashReport: the subject's memory, its last-exception backtrace, its binary images and the
// notes its images keep for a crash reporter.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/DeviceRoot.h"
#include "platform/core/FolderBoundary.h"
#include "platform/core/PropertyList.h"
#include "platform/kernel/TaskPorts.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/ReportLog.h"

namespace stallwatch {

namespace {

using orvo::Symbolication;

std::size_t pageSize() {
    // The system is asked once; later calls reuse the static value.
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void logError(std::string message) {
    TolvaneErrorReport::logSafely(
        [message] { ReportLog::write(ReportLog::kError, "%s", message.c_str()); });
}

bool isText(const std::string& bytes) {
    // Control bytes other than newline, tab and carriage return make the contents unacceptable.
    // Bytes from 0x80 up pass, so UTF-8 text is accepted; taking them as unsigned char matters,
    // since negative values would fail the comparison. Empty contents count as text.
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) {
        return c >= 0x20 || c == '\n' || c == '\t' || c == '\r';
    });
}

// A notes file the process named: read only inside the reporter's own folder, as a regular file
// that is not too large; removed only then.
std::optional<std::string> takeNotesFile(const std::string& path) {
    std::filesystem::path folder = orvo::DeviceRoot::path(kNotesFolder);
    auto boundary = orvo::FolderBoundary::make(folder);
    struct stat status {};
    // lstat() looks at the path itself, so a symbolic link fails the regular-file test instead of
    // being followed. The order matters too: status is read only after lstat() has filled it.
    if (!boundary || !boundary->contains(path) || ::lstat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > CrashReport::kMaxNotesFile) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removal comes before the checks on the contents, so a file turned down as not being text is
    // gone as well.
    std::filesystem::remove(path);
    // A file that could not be opened leaves the stream failed without end-of-file, and gives
    // none.
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return isText(contents) ? std::optional(contents) : std::nullopt;
}

}  // namespace

std::optional<orvo::Data> CrashReport::copyMemoryFromTask(std::uint32_t task, std::uint64_t address,
                                                          std::size_t size) const {
    // An empty range is refused, as is one whose end wraps past the top of the address space.
    if (task == 0 || size == 0 || address + size < address) {
        return std::nullopt;
    }
    std::uint64_t page = pageSize();
    // The range is widened to whole pages for the read and cut back afterwards. With 4096-byte
    // pages, address 0x1FF0 and size 0x20 read from 0x1000 to 0x3000, and the result is the 0x20
    // bytes at offset 0xFF0.
    std::uint64_t start = address / page * page;
    std::uint64_t end = (address + size + page - 1) / page * page;
    auto pages = orvo::TaskPorts::read(task, start, static_cast<std::size_t>(end - start));
    if (!pages) {
        return std::nullopt;
    }
    auto from = pages->begin() + static_cast<std::ptrdiff_t>(address - start);
    return orvo::Data(from, from + static_cast<std::ptrdiff_t>(size));
}

std::optional<std::string> CrashReport::copyStringFromTask(std::uint32_t task,
                                                           std::uint64_t address) const {
    std::size_t size = 2 * pageSize();
    auto bytes = copyMemoryFromTask(task, address, size);
    if (!bytes) {
        // The text may end in the last page of its mapping: read up to that page's end.
        size = pageSize() - address % pageSize();
        bytes = copyMemoryFromTask(task, address, size);
    }
    if (!bytes) {
        return std::nullopt;
    }
    // The last byte is left out of the search, so a text without a NUL comes back cut to size - 1
    // bytes: 8191 for two pages of 4096.
    auto end = std::find(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(size - 1),
                         std::uint8_t{0});
    return std::string(bytes->begin(), end);
}

std::uint64_t CrashReport::readAddressFromMemory(std::uint64_t address) const {
    // Pointers are as wide as the subject's, not the daemon's. A 32-bit one fills the low half of
    // the zeroed value on a little-endian machine. Callers take 0 as no pointer, whether it was
    // stored or the read failed.
    std::size_t width = is64Bit_ ? 8 : 4;
    auto bytes = copyMemoryFromTask(task_, address, width);
    if (!bytes) {
        return 0;
    }
    std::uint64_t value = 0;
    std::memcpy(&value, bytes->data(), width);
    return value;
}

std::string rewriteLastExceptionBacktrace(const std::string& text) {
    // The length test keeps a lone bracket, or an empty text, from passing.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return "";
    }
    std::string out = "(";
    // Copies spaces, rewrites hex numbers and drops other characters, ending at the first ")".
    // "(0x00001a2b 0xFF)" becomes "(0x1a2b 0xff)", and "(0x1) x)" becomes "(0x1)".
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ') {
            out += ' ';
        } else if (c == ')') {
            out += ')';
            // An "0x" with no hex digit after it is not a number, and both characters are dropped.
            break;
        } else if (c == '0' && i + 2 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            std::size_t end = i + 2;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // More than 16 significant digits make strtoull() return its largest value, so such a
            // number prints as 0xffffffffffffffff.
            unsigned long long value =
                std::strtoull(text.substr(i + 2, end - i - 2).c_str(), nullptr, 16);
            char number[24];
            std::snprintf(number, sizeof number, "0x%llx", value);
            out += number;
            // One short of the end, because the loop's own step moves past the number.
            i = end - 1;
        }
    }
    return out;
}

void CrashReport::extractLastExceptionBacktraceUsingSymbolicator(
    const Symbolication::Symbolicator& symbolicator) {
    const Symbolication::Image* base = Symbolication::imageNamed(symbolicator, kBaseLibraryImage);
    if (!base) {
        return;
    }
    for (const auto& symbol : base->symbols) {
        // The symbol's address is where the text itself starts, unlike the note symbols below,
        // which hold a pointer to theirs. Only the first match is tried; if it is unreadable the
        // backtrace stays empty.
        if (symbol.name == "__last_exception_backtrace__") {
            if (auto text = copyStringFromTask(task_, symbol.start)) {
                lastExceptionBacktrace_ = rewriteLastExceptionBacktrace(*text);
            }
            return;
        }
    }
}

BinaryImage CrashReport::binaryImageFrom(const Symbolication::Image& image) const {
    BinaryImage out;
    out.identifier = image.name.value_or("unknown-binary");
    // Hints are later looked up by this normalised path, so "/a/./b" is found only under "/a/b".
    out.path = std::filesystem::path(image.path).lexically_normal().string();
    out.uuid = image.uuid;
    out.architecture = image.architecture;
    // The image's range spans its text segments from the lowest start to the highest end, gaps
    // included. Segments at 0x1000 with size 0x3000 and at 0x5000 with size 0x1000 give start
    // 0x1000 and size 0x5000. Here high is the last byte inside, hence the 1 taken off and added
    // back. Without such a segment both values stay unset, and address look-ups pass the image
    // over.
    std::optional<std::uint64_t> low;
    std::uint64_t high = 0;
    for (const auto& segment : image.segments) {
        if (!segment.name.starts_with("__TEXT") && segment.name != "MACH_HEADER") {
            continue;
        }
        low = std::min(low.value_or(segment.start), segment.start);
        high = std::max(high, segment.start + segment.size - 1);
    }
    if (low) {
        out.startAddress = *low;
        out.size = high - *low + 1;
    }
    return out;
}

void CrashReport::extractBinaryImageInfoUsingSymbolicator(
    const Symbolication::Symbolicator& symbolicator) {
    binaryImages_.clear();
    applicationSpecificInfo_.clear();
    bool symbols = symbolicateCrashes();
    std::shared_ptr<const Symbolication::Symbolicator> plain;
    // With symbols unwanted, the images come from a second symbolicator made without them. If it
    // cannot be made, the image list stays empty.
    if (!symbols) {
        plain = Symbolication::make(task_, Symbolication::kFlagsWithoutSymbols);
        if (!plain) {
            return;
        }
    }
    auto images = Symbolication::images(symbols ? symbolicator : *plain);
    if (!images) {
        logError("[CrashReport _extractBinaryImageInfoUsingSymbolicator] caught exception: " +
                 images.error().description() + " ()");
        internalError_ = descriptionForException(images.error());
        return;
    }
    for (const auto& image : *images) {
        BinaryImage entry = binaryImageFrom(image);
        // The notes are found through symbol names, so they are collected only when symbols are
        // wanted.
        if (symbols) {
            extractPellowtrackerInfoFromSymbolOwner(image);
            extractPellowtrackerFileFromSymbolOwner(image);
            extractPellowtrackerBinaryImageHintsFromSymbolOwner(image);
        }
        binaryImages_.push_back(std::move(entry));
    }
}

void CrashReport::extractPellowtrackerInfoFromSymbolOwner(const Symbolication::Image& image) {
    for (const auto& symbol : image.symbols) {
        if (symbol.name != "___pellowtracker_info__") {
            continue;
        }
        // Two reads are needed: the symbol holds a pointer, and the pointer leads to the text.
        // Each matching symbol adds its text and a newline, so notes from several images follow
        // one another in image order.
        if (std::uint64_t pointer = readAddressFromMemory(symbol.start)) {
            auto text = copyStringFromTask(task_, pointer);
            if (text && !text->empty()) {
                applicationSpecificInfo_ += *text + "\n";
            }
        }
    }
}

void CrashReport::extractPellowtrackerFileFromSymbolOwner(const Symbolication::Image& image) {
    for (const auto& symbol : image.symbols) {
        if (symbol.name != "___pellowtracker_file__") {
            continue;
        }
        std::uint64_t pointer = readAddressFromMemory(symbol.start);
        auto path = pointer ? copyStringFromTask(task_, pointer) : std::nullopt;
        if (!path || path->empty()) {
            continue;
        }
        // Taking the file removes it, so a second symbol naming the same file adds nothing.
        if (auto contents = takeNotesFile(*path)) {
            applicationSpecificInfo_ += *contents + "\n";
        }
    }
}

void CrashReport::extractPellowtrackerBinaryImageHintsFromSymbolOwner(
    const Symbolication::Image& image) {
    const Symbolication::Symbol* first = nullptr;
    int count = 0;
    for (const auto& symbol : image.symbols) {
        if (symbol.name == "___pellowtracker_binary_image_hints__") {
            // The first match is the one used; counting goes on only to decide on the warning.
            first = first ? first : &symbol;
            ++count;
        }
    }
    if (!first) {
        return;
    }
    if (count > 1) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "Found more than one __pellowtracker_binary_image_hints__ symbol for "
                      "symbolOwner %s in process %s[%d]",
                      image.path.c_str(), procInfoName_.c_str(), pid_);
        std::string message = text;
        logSafely([message] { ReportLog::write(ReportLog::kWarning, "%s", message.c_str()); });
    }
    std::uint64_t pointer = readAddressFromMemory(first->start);
    auto text = pointer ? copyStringFromTask(task_, pointer) : std::nullopt;
    auto plist = orvo::PropertyList::parse(text.value_or(std::string()));
    if (!plist || !plist->isDictionary()) {
        return;
    }
    // Hints are replaced, not merged: a later image with a readable dictionary displaces those of
    // an earlier one, while an image without one leaves them alone.
    binaryImageHints_.clear();
    for (const auto& [path, hint] : *plist->dictionary()) {
        // Entries that are not dictionaries are dropped, because binaryImages() looks up a key
        // inside each hint.
        if (hint.isDictionary() && binaryImageHints_.size() < kMaxHints) {
            binaryImageHints_.emplace(path, hint);
        }
    }
}

const std::vector<BinaryImage>& CrashReport::binaryImages() {
    // The finishing work runs on the first call only, so images added after it would be neither
    // named nor sorted.
    if (binaryImagePostProcessingComplete_) {
        return binaryImages_;
    }
    for (BinaryImage& image : binaryImages_) {
        std::string last = std::filesystem::path(image.path).filename().string();
        // A path without a last component keeps the identifier it had, but its display name
        // becomes empty unless a hint supplies one.
        if (!last.empty()) {
            image.identifier = last;
        }
        image.displayName = last;
        if (auto hint = binaryImageHints_.find(image.path); hint != binaryImageHints_.end()) {
            const orvo::Value* name = hint->second.find("DisplayName");
            if (name && name->text()) {
                image.displayName = *name->text();
            }
        }
    }
    // Images without a start address sort as 0 and come first; equal addresses keep their loading
    // order.
    std::stable_sort(binaryImages_.begin(), binaryImages_.end(),
                     [](const BinaryImage& a, const BinaryImage& b) {
                         return a.startAddress.value_or(0) < b.startAddress.value_or(0);
                     });
    binaryImagePostProcessingComplete_ = true;
    return binaryImages_;
}

const BinaryImage* CrashReport::binaryImageDictionaryForAddress(std::uint64_t address) {
    for (const BinaryImage& image : binaryImages()) {
        // The end is exclusive: start 0x1000 with size 0x1000 covers 0x1FFF but not 0x2000.
        // Subtracting after the lower-bound test avoids adding start and size, which could
        // overflow.
        if (image.startAddress && image.size && address >= *image.startAddress &&
            address - *image.startAddress < *image.size) {
            // The pointer leads into binaryImages_, so it must not outlive the report.
            return &image;
        }
    }
    return nullptr;
}

}  // namespace stallwatch
