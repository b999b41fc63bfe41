// QVKBuild: one seeded build of a project (entity "Build"): its build number and seed date. Used
// on its context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"

class QVKBuild : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Build"; }

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    std::optional<orvo::Date> seedDate();
    void setSeedDate(std::optional<orvo::Date> seedDate);
};
