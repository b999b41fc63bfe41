// QVKBuild: one seeded build of a project (entity "Build"): its build number and seed date.
//
// setPropertiesFromJSONObject() takes the name from "build_number" when that key is present (its
// null clears the name), else from "name" only while the build has no name yet, and its seed date
// from "seed_date" (nothing when absent or unparsable). Used on its context's queue only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"

class QVKBuild : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Build"; }

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    std::optional<orvo::Date> seedDate();
    void setSeedDate(std::optional<orvo::Date> seedDate);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
};
