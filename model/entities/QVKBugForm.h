// QVKBugForm: a questionnaire of a project (entity "BugForm"): an issue form or a survey, its
// ordered question groups and the responses filed with it. `feedbackType` and `role` are the
// integer views of the stored numbers. The question look-ups walk the groups in order.
//
// Feedback types, from the portal's "form_type" word (exact, case-sensitive):
//   "Bug" 0, "ER" 1, "Loc" 2, "Quality" 3, "Profile" 4, any other word or none -1.
// Their rank (the form picker's order) is 0, 1, 2, 4, 4 and 3 for -1, so the survey-like types
// come after "Other". Roles, from "form_role": "Issue" 0, "Survey" 1, anything else 0.
//
// setPropertiesFromJSONObject() reads "name", "is_active", "text", "form_type", "form_role",
// "repeat_per", "should_repeat", "updated_at", "question_groups" (imported, kept by their
// sortOrder) and "form_responses" (the participant's responses by category: "pending_info" are
// completed and require action, "complete" are completed, "draft" are neither; completed ones are
// back in submission stage 0). A form is a stub, whose questions must be fetched, when an import
// without "question_groups" brings a later "updated_at", no date, or finds no stored date; an
// import with question groups makes it a full form.
//
// Localised texts come from the main bundle's tables (a key without an entry shows the key).
// Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"

class QVKFormResponse;
class QVKProject;
class QVKQuestion;
class QVKQuestionGroup;

// The resolver of the questions whose choices are the project's builds.
inline constexpr const char* kQVKBuildsForProjectResolver =
    "QuilletFeedback::Resolver::BuildsForProject";

class QVKBugForm : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "BugForm"; }

    // The feedbackType of a portal word; -1 for anything not in the table (also nothing).
    static std::int64_t bugFormTypeFromString(const orvo::Value* word);
    // The role of a portal word; 0 for anything not in the table (also nothing).
    static std::int64_t bugFormRoleFromString(const orvo::Value* word);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;
    // "<object> name=<name>; active=<0|1>; text=<text>; <n> question groups".
    std::string description();

    // A number kept with the object only; never stored.
    std::optional<std::int64_t> boxedFormRole() const { return boxedFormRole_; }
    void setBoxedFormRole(std::optional<std::int64_t> boxedFormRole) {
        boxedFormRole_ = boxedFormRole;
    }

    // The form picker sorts ascending by this rank (see the type table above).
    std::int64_t feedbackTypeRank();
    // The localised "Bug Report", "Enhancement Request", "Localization Feedback", "Survey" or
    // "Other"; nothing for a type outside -1 to 4.
    std::optional<std::string> localizedFeedbackTypeName();
    // The localised "Bug", "ER", "Loc", "Survey" or "Other"; nothing for a type outside -1 to 4.
    std::optional<std::string> localizedFeedbackTypeShortName();

    // The title of the first choice of the form's ":area" question whose value equals the
    // keyword; nothing when there is no such question or choice.
    std::optional<std::string> issueAreaDisplayNameForKeyword(const orvo::Value& keyword);

    // Gives every question with the builds resolver the choices: the prompt (the localised
    // "BUILD_QUESTION_PLACEHOLDER", value -1), then each build of the project by seed date (builds
    // without one first), titled and valued by its name. Saves nothing.
    void updateResolvableQuestions();

    std::optional<std::string> name();
    void setName(std::optional<std::string> name);
    bool active();
    void setActive(bool active);
    std::int64_t feedbackType();
    void setFeedbackType(std::int64_t feedbackType);
    std::int64_t role();
    void setRole(std::int64_t role);
    std::optional<std::string> text();
    void setText(std::optional<std::string> text);
    std::optional<std::string> repeatPer();
    void setRepeatPer(std::optional<std::string> repeatPer);
    bool shouldRepeat();
    void setShouldRepeat(bool shouldRepeat);
    std::optional<orvo::Date> updatedAt();
    void setUpdatedAt(std::optional<orvo::Date> updatedAt);
    bool isStub();
    void setIsStub(bool isStub);
    std::shared_ptr<QVKProject> project();
    void setProject(const std::shared_ptr<QVKProject>& project);
    // In order; a group given twice is kept once, at its first position.
    std::vector<std::shared_ptr<QVKQuestionGroup>> questionGroups();
    void setQuestionGroups(const std::vector<std::shared_ptr<QVKQuestionGroup>>& questionGroups);
    QVKObjectSet<QVKFormResponse> formResponses();
    void setFormResponses(const QVKObjectSet<QVKFormResponse>& formResponses);

    // The first group, in order, among whose questions' IDs `questionID` occurs; null when none.
    std::shared_ptr<QVKQuestionGroup> questionGroupForQuestionID(std::int64_t questionID);
    // Within that group, the question whose ID equals `questionID`; null when none.
    std::shared_ptr<QVKQuestion> questionForQuestionID(std::int64_t questionID);
    // The first question with the role, searching group after group in order; null when none.
    std::shared_ptr<QVKQuestion> questionWithRole(std::string_view role);

    // Gives the form's project to each of its responses that has none, so that responses the
    // portal lists under a form are never taken for orphans (a response without a project is
    // purged). Runs after every import of the form's responses and when a project takes the form.
    void tieFormResponsesToProject();

private:
    void importQuestionGroups(const orvo::Value& object, std::optional<orvo::Date> newDate);
    void importFormResponses(const orvo::Value& responses);

    std::optional<std::int64_t> boxedFormRole_;
};
