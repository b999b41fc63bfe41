/*
 * Collects the files that a project's issue definitions require for one issue type or one issue
 * area. Both entry points run the same scan and differ only in the definition field they hand to
 * it as the key.
 */
#include "model/entities/QVKProjectRequiredFiles.h"

#include <cstdint>
#include <functional>
#include <optional>

#include "model/entities/QVKFileRequirement.h"
#include "model/entities/QVKIssueArea.h"
#include "model/entities/QVKIssueDefinition.h"
#include "model/entities/QVKIssueType.h"
#include "model/entities/QVKProject.h"

namespace {

using DefinitionKey = std::function<std::optional<std::int64_t>(QVKIssueDefinition&)>;

QVKObjectSet<QVKFileRequirement> requirementsOfDefinitions(QVKProject& project,
                                                           const DefinitionKey& key,
                                                           std::int64_t id) {
    QVKObjectSet<QVKFileRequirement> required;
    for (const auto& definition : project.issueDefinitions()) {
        // A definition without the field gives nothing, which equals no ID, not even 0, so it is
        // passed over.
        if (key(*definition) == id) {
            const auto files = definition->fileRequirements();
            // The set drops repeats: definitions requiring {a, b} and {b, c} give {a, b, c}.
            // Without a matching definition the result is empty.
            required.insert(files.begin(), files.end());
        }
    }
    return required;
}

}  // namespace

QVKObjectSet<QVKFileRequirement> QVKProjectRequiredFiles::fileRequirementsForIssueType(
    QVKProject& project, QVKIssueType& issueType) {
    return requirementsOfDefinitions(
        project, [](QVKIssueDefinition& definition) { return definition.issueTypeID(); },
        issueType.ID());
}

QVKObjectSet<QVKFileRequirement> QVKProjectRequiredFiles::fileRequirementsForIssueArea(
    QVKProject& project, QVKIssueArea& issueArea) {
    return requirementsOfDefinitions(
        project, [](QVKIssueDefinition& definition) { return definition.issueAreaID(); },
        issueArea.ID());
}
