// QVKFileRequirement: a diagnostic file the portal requires (entity "FileRequirement"): its name,
// instructions, the desktop operation and the diagnostic extension that gather it, and the
// pattern a matching file name contains. Shared by file predicates, issue definitions and
// follow-ups. Used on its context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"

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
};
