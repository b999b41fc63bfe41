// Reading archives back in tests: with libarchive (gzip-compressed tar only) and with the GNU
// tar and gzip commands, a reader no one here wrote; plus random file contents.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Value.h"

namespace archive_testing {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;  // entry name -> bytes

// names and fileTypes run in archive order and keep a repeated entry, while contents holds one
// value for a name, the last one read. When opened is false the other fields keep their defaults.
struct ReadBack {
    bool opened = false;
    int format = 0;
    int filter = 0;
    Names names;
    Contents contents;
    std::vector<int> fileTypes;
};

// Reads the archive with libarchive, accepting only gzip-compressed tar.
inline ReadBack readWithLibarchive(const fs::path& path) {
    ReadBack result;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    if (archive_read_open_filename(reader, path.c_str(), 10240) != ARCHIVE_OK) {
        archive_read_free(reader);
        return result;
    }
    result.opened = true;
    struct archive_entry* entry = nullptr;
    // The loop ends at the first header that is not ARCHIVE_OK, whether the archive is finished or
    // damaged, so damage shows up as missing names.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry);
        std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        if (!bytes.empty()) {
            archive_read_data(reader, bytes.data(), bytes.size());
        }
        result.names.push_back(name);
        result.contents[name] = bytes;
        result.fileTypes.push_back(static_cast<int>(archive_entry_filetype(entry)));
        // The format is known only once a header has been read; for an archive without entries it
        // stays 0.
        result.format = archive_format(reader);
    }
    result.filter = archive_filter_code(reader, 0);
    archive_read_free(reader);
    return result;
}

// Runs a shell command; its standard output, or "<failed>" when it exits non-zero.
inline std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    // Bytes are counted, not treated as text, because a decompressed tar stream is full of NUL
    // bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        output.append(buffer, n);
    }
    // release() gives up ownership so that pclose runs once, here, where its exit status is
    // needed.
    return ::pclose(pipe.release()) == 0 ? output : "<failed>";
}

inline std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A name counts only when a newline ends it, so the failure marker of run() gives an empty list,
// the same as an archive without entries.
inline Names listWithTar(const fs::path& archive) {
    std::string listing = run("tar -tzf " + quoted(archive));
    Names names;
    for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos;
         start = end + 1) {
        names.push_back(listing.substr(start, end - start));
    }
    return names;
}

// The magic of every 512-byte tar header block, read from GNU gzip's decompression.
inline std::string ustarMagicAt(const fs::path& archive, std::size_t offset) {
    std::string tar = run("gzip -dc " + quoted(archive));
    // For offset 0 this takes bytes 257 to 264, the six-byte magic and the two-byte version, once
    // the whole 512-byte block is known to be there.
    return tar.size() >= offset + 512 ? tar.substr(offset + 257, 8) : "<short>";
}

inline Contents extractWithTar(const fs::path& archive, const fs::path& into) {
    Contents contents;
    if (run("tar -xzf " + quoted(archive) + " -C " + quoted(into)) == "<failed>") {
        return {{"<tar failed>", ""}};
    }
    // Whatever the target folder holds is counted, so it must exist and start empty. Folders are
    // skipped, so the result compares directly with a map of files.
    for (const auto& item : fs::recursive_directory_iterator(into)) {
        if (item.is_regular_file()) {
            orvo::Result<orvo::Data> bytes = orvo::Files::read(item.path());
            contents[fs::relative(item.path(), into).string()] =
                std::string(bytes->begin(), bytes->end());
        }
    }
    return contents;
}

// The same size and seed give the same bytes in every run, so a failure can be repeated.
inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

}  // namespace archive_testing
