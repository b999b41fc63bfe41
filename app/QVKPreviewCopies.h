// QVKPreviewCopies: the private temporary folder (0700, under the device's temporary folder)
// that holds the text copies made for previews, one per browser or editor. A source always gets
// the same copy, replaced each time it is copied again; another source whose copy would have the
// same name gets a name of its own ("system_01.txt"), so no preview shows another file's text.
// The folder is made on the first copy and removed, with every copy in it, when the object goes.
// Main queue.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Url.h"

class QVKPreviewCopies {
public:
    QVKPreviewCopies() = default;
    QVKPreviewCopies(const QVKPreviewCopies&) = delete;
    QVKPreviewCopies& operator=(const QVKPreviewCopies&) = delete;
    ~QVKPreviewCopies();

    // Where the copy of `source` named `name` goes; none when the folder cannot be made.
    std::optional<std::filesystem::path> targetFor(const orvo::Url& source,
                                                   const std::string& name);
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

private:
    bool makeFolder();
    bool nameTaken(const std::filesystem::path& target) const;

    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::filesystem::path> bySource_;
};
