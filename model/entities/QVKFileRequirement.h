// QVKFileRequirement: a diagnostic file the portal requires (entity "FileRequirement"): its name,
// instructions, the desktop operation and the diagnostic extension that gather it, and the
// pattern a matching file name contains. Shared by file predicates, issue definitions and
// follow-ups.
//
// setPropertiesFromJSONObject() reads the portal's file matcher object: "description" (the
// name), "qvk_plugin", "orvo_qvk_plugin" (empty texts when null), "instructions" and "regex".
//
// The pattern is compiled (ICU, no options: case-sensitive, the dot stops at line ends, the
// anchors match only at the ends of the whole name) on first use and the compiled expression is
// kept for as long as the stored pattern stays the same; a changed pattern (by an import, a
// write or a merge from another context) is compiled again on the next use. A pattern that does
// not compile is logged at error level ("Error parsing incoming regex /%@/: %@") on every use
// and matches no file name. Observers of "regularExpression" hear of every pattern write and of
// setRegularExpression(). Used on its context's queue only; the kept expression needs no lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKTemplateImage.h"
#include "platform/core/RegularExpression.h"
#include "platform/core/Value.h"

class QVKFileRequirement : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "FileRequirement"; }

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    std::optional<std::string> instructionsAsHTML();
    void setInstructionsAsHTML(std::optional<std::string> instructionsAsHTML);
    std::optional<std::string> operationName();
    void setOperationName(std::optional<std::string> operationName);
    std::optional<std::string> OrvoOperationName();
    void setOrvoOperationName(std::optional<std::string> orvoOperationName);
    std::optional<std::string> regularExpressionPattern();
    void setRegularExpressionPattern(std::optional<std::string> regularExpressionPattern);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // The compiled pattern; nothing without a pattern or when it does not compile.
    std::optional<orvo::RegularExpression> regularExpression();
    // Replaces the kept expression for the current pattern (nothing: compile it on next use).
    void setRegularExpression(std::optional<orvo::RegularExpression> regularExpression);
    // True when the expression finds a match anywhere in the name; false without expression.
    bool matchesFilename(std::string_view filename);

    // The asset "orvo-drafts".
    QVKTemplateImage iconForRequirement();
    // The asset of the name's extension (assetNameForExtension).
    static QVKTemplateImage iconForFileName(std::string_view filename);
    // After lower-casing: "videoFile" for "mov"; "photoFile" for "png", "jpg", "gif", "tif" and
    // "bmp"; "orvo-drafts" for any other extension; nothing for nothing.
    static std::optional<std::string> assetNameForExtension(
        std::optional<std::string_view> extension);

    // "<object> <name> (<ID>)".
    std::string description();

private:
    struct Compiled {
        std::optional<std::string> pattern;
        std::optional<orvo::RegularExpression> expression;
    };

    std::optional<Compiled> kept_;
};
