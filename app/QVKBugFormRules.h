// QVKBugFormRules: the bug-form editor's rules over one form response: which questions are shown
// (conditional questions follow the answers; hiding a question empties its answer), which
// required answers are missing, the blank test of an answer value, and the upload size limit.
//
// Visibility settles in repeated passes, since hiding a question empties its answer and that can
// hide the questions that depend on it. A pass never refills an answer, so passes end after at
// most two per answered question; the number of passes is bounded all the same (maximumPasses),
// so a form whose conditions refer to each other in a cycle can never keep the editor busy.
//
// Only the questions shown count for validation: a required question hidden by its condition is
// empty and must not keep the participant from submitting.
//
// Pure functions over store objects of the main-queue context; main queue only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/Value.h"

class QVKBugForm;
class QVKFormResponse;
class QVKQuestion;

// Question-group identifier to the group's shown questions, ordered by sortOrder.
using QVKVisibleQuestions = std::map<std::int64_t, std::vector<std::shared_ptr<QVKQuestion>>>;

// Nothing, the JSON null, an empty value or a text of Unicode white space only (line breaks
// included). A number, a truth value or a date is never blank.
bool QVKStringIsBlank(const orvo::Value& value);

class QVKBugFormRules {
public:
    // Answer widgets (QVKQuestion::answerType), with -1 for any other.
    enum AnswerType : std::int64_t {
        kTextField = 0,
        kTextArea = 1,
        kPopup = 2,
        kRadioButton = 3,
        kCheckBox = 4,
        kRequiredFileZone = 5,
        kOtherWidget = -1,
    };
    // 200 × 1,048,576 bytes: a larger archive is refused, one of this size is sent.
    static constexpr double kUploadSizeLimit = 209715200.0;

    QVKBugFormRules() = delete;

    static std::int64_t answerType(QVKQuestion& question);

    // A question that is not required is valid; a required one when its answer's value is not
    // blank (a missing answer is invalid).
    static bool answerIsValidForQuestion(QVKFormResponse& response,
                                         const std::shared_ptr<QVKQuestion>& question);
    // The shown questions, other than file zones, whose answers are not valid.
    static std::set<std::int64_t> questionsMissingAnswers(QVKFormResponse& response,
                                                          const QVKVisibleQuestions& visible);

    // One list per group of the form, empty.
    static QVKVisibleQuestions emptyLists(QVKBugForm& form);
    // One pass over the form's groups and questions (the ":why_opt_out" question is never
    // shown); true when it changed a list.
    static bool visibilityPass(QVKBugForm& form, QVKFormResponse& response,
                               QVKVisibleQuestions& visible);
    // Passes until one changes nothing, at most maximumPasses(form); the passes run.
    static std::size_t settleVisibility(QVKBugForm& form, QVKFormResponse& response,
                                        QVKVisibleQuestions& visible);
    static std::size_t maximumPasses(QVKBugForm& form);
    // True when a shown list holds a file-zone question.
    static bool hasFileArea(const QVKVisibleQuestions& visible);

    // Whether an archive of that many bytes may be sent: not when it is above the limit.
    static bool uploadSizeIsAllowed(double bytes, double limit = kUploadSizeLimit);
    // The archive's size in bytes; 0 without an archive or when its size cannot be read.
    static double archiveSize(const std::optional<std::filesystem::path>& archive);
};
