// orvo::PreviewItem: what a document preview shows: a file's address and, when the caller knows
// better than the file's name, its content type (a uniform type identifier such as "public.text").
// Without one, the type comes from the name's extension (contentTypeForExtension()). Types
// conform upwards: "public.plain-text" and the other text types to "public.text", "public.png"
// and the other picture types to "public.image".
//
// A plain value class; subclasses name their own type. Threads: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Url.h"

namespace orvo {

inline constexpr const char* kTypeText = "public.text";
inline constexpr const char* kTypePlainText = "public.plain-text";
inline constexpr const char* kTypeImage = "public.image";
inline constexpr const char* kTypePNG = "public.png";
inline constexpr const char* kTypeMovie = "public.movie";
inline constexpr const char* kTypePDF = "com.adobe.pdf";
inline constexpr const char* kTypeData = "public.data";

class PreviewItem {
public:
    explicit PreviewItem(Url url) : url_(std::move(url)) {}
    virtual ~PreviewItem() = default;

    const Url& previewItemURL() const { return url_; }
    // The caller's type, else the one of the name's extension.
    virtual std::string previewItemContentType() const;

    // The type of a lower-cased extension: text, pictures, movies, PDF; "public.data" for any
    // other.
    static std::string contentTypeForExtension(std::string_view extension);
    // Whether `type` is `ancestor` or one of its kinds.
    static bool conformsTo(std::string_view type, std::string_view ancestor);

private:
    Url url_;
};

}  // namespace orvo
