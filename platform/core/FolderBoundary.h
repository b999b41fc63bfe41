// orvo::FolderBoundary: tells whether a path, with its symbolic links resolved, stays inside a
// folder. Walks over trees (the file copier, archive writers) use it to keep symbolic links from
// leading them out of the tree they were given.
//
// make() resolves the folder once (every symbolic link followed); contains() resolves the path
// it is asked about the same way and is true when it names the folder itself or anything below
// it. A path that cannot be resolved (missing, a dangling link, a loop of links) is not inside.
//
// Errors: make() reports a folder that cannot be resolved or is not a folder as an Error in
// kPosixErrorDomain (the errno). A FolderBoundary is an immutable value, usable from any thread.
#pragma once

#include <filesystem>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo {

class FolderBoundary {
public:
    static Result<FolderBoundary> make(const std::filesystem::path& folder);

    bool contains(const std::filesystem::path& path) const;
    // The folder with its symbolic links resolved.
    const std::filesystem::path& folder() const { return folder_; }

private:
    explicit FolderBoundary(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
};

}  // namespace orvo
