/*
 * Loads a text table of hex codes and names, and looks names up by event id. The file is mapped,
 * split into lines and copied into owned strings before it is unmapped, then sorted by code. The
 * lookup is a binary search, so it depends on that sort and on the table staying in order
 * afterwards.
 */
#include "stallwatchd/reports/KTraceCodes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace stallwatch {

namespace {

std::vector<TraceCode> parse(std::string_view text, const std::string& path) {
    std::vector<TraceCode> codes;
    unsigned long lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // strtoul() needs a terminated string, which a slice of the mapping is not. When the last
        // line has no newline, `end` is npos and the slice runs to the end of the text.
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        char* after = nullptr;
        unsigned long code = std::strtoul(line.c_str(), &after, 16);
        // No hex digits were consumed. Blank lines end here too, and still count towards the line
        // number.
        if (after == line.c_str()) {
            std::printf("Error: while parsing line %lu, skip\n", lineNumber);
            continue;
        }
        std::string_view rest(after);
        // Trimming "\r" lets files with CRLF line ends work. Blanks inside a name are kept:
        // "0x1400000 \t A B\r" gives the code 0x1400000 and the name "A B".
        std::size_t first = rest.find_first_not_of(" \t\r");
        std::size_t last = rest.find_last_not_of(" \t\r");
        if (first == std::string_view::npos) {
            std::printf("Error: while parsing line %lu, (0x%x) skip\n", lineNumber,
                        static_cast<unsigned>(code));
            continue;
        }
        codes.push_back(
            {static_cast<std::uint32_t>(code), std::string(rest.substr(first, last - first + 1))});
    }
    if (codes.empty()) {
        std::printf("Error: No codes in %s\n", path.c_str());
    }
    return codes;
}

}  // namespace

std::vector<TraceCode> readTraceCodes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("Failed to open code description file %s\n", path.c_str());
        return {};
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        std::printf("Error: Can't fstat file: %s\n", path.c_str());
        ::close(fd);
        return {};
    }
    if (status.st_size == 0) {
        std::printf("Error: Zero sized file: %s\n", path.c_str());
        ::close(fd);
        return {};
    }
    auto size = static_cast<std::size_t>(status.st_size);
    // The mapping outlives the descriptor, so the file can be closed before the result is checked.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        std::printf("Error: Can't map file: %s\n", path.c_str());
        return {};
    }
    std::vector<TraceCode> codes = parse({static_cast<const char*>(mapped), size}, path);
    ::munmap(mapped, size);
    // front() and back() below need at least one entry.
    if (codes.empty()) {
        return codes;
    }
    int count = static_cast<int>(codes.size());
    std::printf("Parsed %d codes in %s\n", count, path.c_str());
    // This summary shows the first and last entries in file order; the one after the sort shows
    // the lowest and highest codes.
    std::printf("[%6d] 0x%8x  %s\n", 0, codes.front().code, codes.front().name.c_str());
    std::printf("[%6d] 0x%8x %s\n\n", count - 1, codes.back().code, codes.back().name.c_str());
    // A stable sort keeps duplicates of a code in file order, so lower_bound() later finds the one
    // listed first.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const TraceCode& a, const TraceCode& b) { return a.code < b.code; });
    std::printf("Sorted %d codes in %s\n", count, path.c_str());
    std::printf("lowbound  [%6d]: 0x%8x %s\n", 0, codes.front().code, codes.front().name.c_str());
    std::printf("highbound [%6d]: 0x%8x %s\n\n", count - 1, codes.back().code,
                codes.back().name.c_str());
    return codes;
}

// The returned pointer refers into `codes` and holds only while that vector is unchanged; it is
// null when the code is absent.
const TraceCode* match_debugid(const std::vector<TraceCode>& codes, std::uint32_t debugID) {
    // 0x1400009 and 0x140000A both look up 0x1400008. A table entry with either low bit set can't
    // be found.
    std::uint32_t wanted = debugID & ~3u;
    auto found = std::lower_bound(codes.begin(), codes.end(), wanted,
                                  [](const TraceCode& c, std::uint32_t v) { return c.code < v; });
    return found != codes.end() && found->code == wanted ? &*found : nullptr;
}

}  // namespace stallwatch
