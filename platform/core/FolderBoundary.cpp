/*
 * Keeps a resolved folder path and tests other paths against it component by component. make()
 * refuses anything that is not an existing folder, so contains() can rely on folder_ being
 * canonical.
 */
#include "platform/core/FolderBoundary.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace orvo {
namespace {

Error boundaryError(int code, const std::filesystem::path& folder) {
    std::string description =
        "resolve " + folder.string() + ": " + std::generic_category().message(code);
    return Error{kPosixErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

}  // namespace

Result<FolderBoundary> FolderBoundary::make(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::path resolved = std::filesystem::canonical(folder, code);
    // The second test of code keeps the errno of is_directory() itself when that call fails.
    if (!code && !std::filesystem::is_directory(resolved, code) && !code) {
        code = std::make_error_code(std::errc::not_a_directory);
    }
    if (code) {
        return boundaryError(code.value(), folder);
    }
    return FolderBoundary(std::move(resolved));
}

bool FolderBoundary::contains(const std::filesystem::path& path) const {
    std::error_code code;
    std::filesystem::path resolved = std::filesystem::canonical(path, code);
    if (code) {
        return false;
    }
    // Comparing whole components keeps /data/app2/x outside /data/app, although the texts share a
    // prefix.
    auto mismatch = std::mismatch(folder_.begin(), folder_.end(), resolved.begin(), resolved.end());
    return mismatch.first == folder_.end();
}

}  // namespace orvo
