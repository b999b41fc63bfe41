/*
 * Stores what the portal's file matcher object says as text attributes and answers from them which
 * file names match and which icon stands for a file. The stored pattern text is the source, and
 * kept_ only caches its compiled form. matchesFilename() goes through regularExpression(), which
 * compares that cache with the stored pattern on each call, so the pattern setter does not have to
 * clear it. The icon functions look at the extension alone and never consult the pattern.
 */
#include "model/entities/QVKFileRequirement.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "model/entities/QVKObjectDescription.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "model/support/QVKLog.h"
#include "platform/core/Error.h"
#include "platform/core/StringFormat.h"

namespace {

constexpr const char* kRequirementAsset = "orvo-drafts";

std::optional<std::string> textOrEmpty(const orvo::Value* member) {
    const orvo::Value text = QVKJSONStringOrEmpty(member);
    return QVKJSONText(&text);
}

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // std::tolower() is undefined for negative arguments other than EOF, and char may be
        // signed, so the bytes of non-ASCII names must pass through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

std::optional<std::string> QVKFileRequirement::name() {
    return textValue("name");
}

void QVKFileRequirement::setName(std::optional<std::string> name) {
    setTextValue("name", std::move(name));
}

std::optional<std::string> QVKFileRequirement::instructionsAsHTML() {
    return textValue("instructionsAsHTML");
}

void QVKFileRequirement::setInstructionsAsHTML(std::optional<std::string> instructionsAsHTML) {
    setTextValue("instructionsAsHTML", std::move(instructionsAsHTML));
}

std::optional<std::string> QVKFileRequirement::operationName() {
    return textValue("operationName");
}

void QVKFileRequirement::setOperationName(std::optional<std::string> operationName) {
    setTextValue("operationName", std::move(operationName));
}

std::optional<std::string> QVKFileRequirement::OrvoOperationName() {
    return textValue("OrvoOperationName");
}

void QVKFileRequirement::setOrvoOperationName(std::optional<std::string> orvoOperationName) {
    setTextValue("OrvoOperationName", std::move(orvoOperationName));
}

std::optional<std::string> QVKFileRequirement::regularExpressionPattern() {
    return textValue("regularExpressionPattern");
}

void QVKFileRequirement::setRegularExpressionPattern(
    std::optional<std::string> regularExpressionPattern) {
    setTextValue("regularExpressionPattern", std::move(regularExpressionPattern));
}

// All five attributes are written on every import, without asking whether the member is present:
// an earlier text does not survive just because the new object lacks the key.
void QVKFileRequirement::setPropertiesFromJSONObject(const orvo::Value& object) {
    setName(QVKJSONText(object.find("description")));
    setOperationName(textOrEmpty(object.find("qvk_plugin")));
    setOrvoOperationName(textOrEmpty(object.find("orvo_qvk_plugin")));
    setInstructionsAsHTML(QVKJSONText(object.find("instructions")));
    setRegularExpressionPattern(QVKJSONText(object.find("regex")));
}

std::optional<orvo::RegularExpression> QVKFileRequirement::regularExpression() {
    std::optional<std::string> pattern = regularExpressionPattern();
    // Both conditions count: an entry without an expression is a request to compile, and a
    // differing pattern means the text changed since. Two missing patterns compare equal, so an
    // expression set while no pattern is stored is returned too.
    if (kept_ && kept_->expression && kept_->pattern == pattern) {
        return kept_->expression;
    }
    // The stale entry goes before compiling, so a failure below cannot leave the expression of an
    // older pattern behind.
    kept_.reset();
    if (!pattern) {
        return std::nullopt;
    }
    auto compiled = orvo::RegularExpression::make(*pattern);
    if (!compiled) {
        QVK_LOG_ERROR("Error parsing incoming regex /%@/: %@", *pattern, compiled.error());
        return std::nullopt;
    }
    // The pattern is moved only here, after the compiler and the log call have read it.
    kept_ = Compiled{std::move(pattern), *compiled};
    return *compiled;
}

void QVKFileRequirement::setRegularExpression(
    std::optional<orvo::RegularExpression> regularExpression) {
    std::optional<std::string> pattern = regularExpressionPattern();
    // The entry is tied to the pattern stored now; once that text changes, the comparison in
    // regularExpression() rejects the given expression.
    kept_ = Compiled{pattern, std::move(regularExpression)};
    setTextValue("regularExpression", std::move(pattern));
}

bool QVKFileRequirement::matchesFilename(std::string_view filename) {
    const std::optional<orvo::RegularExpression> expression = regularExpression();
    return expression && expression->matches(filename);
}

QVKTemplateImage QVKFileRequirement::iconForRequirement() {
    return {kRequirementAsset};
}

QVKTemplateImage QVKFileRequirement::iconForFileName(std::string_view filename) {
    std::string extension = std::filesystem::path(filename).extension().string();
    // extension() keeps the dot: "clip.MOV" gives ".MOV", cut to "MOV" and later matched as "mov".
    // "archive.tar.gz" gives "gz", while "notes" and ".png" have no extension and end at the
    // default asset.
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    return {assetNameForExtension(extension).value_or(kRequirementAsset)};
}

std::optional<std::string> QVKFileRequirement::assetNameForExtension(
    std::optional<std::string_view> extension) {
    // A missing extension differs from an empty one: the empty text passes this test and gets the
    // default asset below.
    if (!extension) {
        return std::nullopt;
    }
    const std::string lower = lowerCased(*extension);
    if (lower == "mov") {
        return "videoFile";
    }
    for (const char* photo : {"png", "jpg", "gif", "tif", "bmp"}) {
        if (lower == photo) {
            return "photoFile";
        }
    }
    return kRequirementAsset;
}

std::string QVKFileRequirement::description() {
    return orvo::formatString("%@ %@ (%lld)", QVKObjectDescription(*this),
                              name().value_or("(null)"), ID());
}
