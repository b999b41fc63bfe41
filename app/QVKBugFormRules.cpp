/*
 * Decides which questions of a form are shown and what still keeps a response from being sent,
 * without state of its own. The caller owns the map of shown questions: emptyLists creates it,
 * settleVisibility repeats visibilityPass on it until nothing changes, and questionsMissingAnswers
 * and hasFileArea read the result. A pass also writes to the response, because it empties the
 * answers of the questions it hides, and that can change what the next pass decides.
 */
#include "app/QVKBugFormRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>

#include "model/entities/QVKAnswer.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKQuestion.h"
#include "model/entities/QVKQuestionGroup.h"

namespace {

constexpr const char* kWhyOptOutRole = ":why_opt_out";

// U8_NEXT moves the position on and gives a negative character for malformed UTF-8, which counts
// as content. An empty text skips the loop and is blank.
bool onlyWhiteSpace(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            return false;
        }
    }
    return true;
}

// Compares pointers, not identifiers, so the form must hand out the same object for a question on
// every pass.
bool contains(const std::vector<std::shared_ptr<QVKQuestion>>& list,
              const std::shared_ptr<QVKQuestion>& question) {
    return std::find(list.begin(), list.end(), question) != list.end();
}

// The stable sort keeps questions with equal sortOrder in the order in which they were added.
void sortBySortOrder(std::vector<std::shared_ptr<QVKQuestion>>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
}

}  // namespace

// Each accessor gives null for a value of another type, so the first that answers decides.
// Elements are not examined: an array holding one empty text is not blank.
bool QVKStringIsBlank(const orvo::Value& value) {
    if (value.isNull()) {
        return true;
    }
    if (const std::string* text = value.text()) {
        return onlyWhiteSpace(*text);
    }
    if (const orvo::Array* elements = value.array()) {
        return elements->empty();
    }
    if (const orvo::Dictionary* members = value.dictionary()) {
        return members->empty();
    }
    if (const orvo::Data* bytes = value.data()) {
        return bytes->empty();
    }
    return false;
}

// The stored number is unsigned, so one comparison covers the range: 5 stays 5, and 6 becomes -1.
std::int64_t QVKBugFormRules::answerType(QVKQuestion& question) {
    const std::uint64_t stored = question.answerType();
    return stored <= kRequiredFileZone ? static_cast<std::int64_t>(stored) : kOtherWidget;
}

bool QVKBugFormRules::answerIsValidForQuestion(QVKFormResponse& response,
                                               const std::shared_ptr<QVKQuestion>& question) {
    if (!question->isRequired()) {
        return true;
    }
    const auto answer = response.answerForQuestionID(question->ID());
    return answer && !QVKStringIsBlank(answer->value());
}

std::set<std::int64_t> QVKBugFormRules::questionsMissingAnswers(
    QVKFormResponse& response, const QVKVisibleQuestions& visible) {
    std::set<std::int64_t> missing;
    for (const auto& [group, questions] : visible) {
        for (const auto& question : questions) {
            if (answerType(*question) != kRequiredFileZone &&
                !answerIsValidForQuestion(response, question)) {
                missing.insert(question->ID());
            }
        }
    }
    return missing;
}

QVKVisibleQuestions QVKBugFormRules::emptyLists(QVKBugForm& form) {
    QVKVisibleQuestions lists;
    for (const auto& group : form.questionGroups()) {
        // The subscript creates the entry even for a group without questions, so a later lookup by
        // group finds a list. Reserving leaves the list empty.
        lists[group->ID()].reserve(group->questions().size());
    }
    return lists;
}

// Answers emptied earlier in a pass already count for the questions after them. A question that
// stands before the one it depends on is reached only in the next pass.
bool QVKBugFormRules::visibilityPass(QVKBugForm& form, QVKFormResponse& response,
                                     QVKVisibleQuestions& visible) {
    const auto skipped = form.questionWithRole(kWhyOptOutRole);
    bool changed = false;
    for (const auto& group : form.questionGroups()) {
        auto& list = visible[group->ID()];
        for (const auto& question : group->questions()) {
            if (skipped && skipped->ID() == question->ID()) {
                continue;
            }
            const bool shouldShow =
                !question->isConditional() || response.isAnswerExpectedForQuestion(question);
            const bool shown = contains(list, question);
            if (shouldShow && !shown) {
                list.push_back(question);
                changed = true;
            } else if (!shouldShow && shown) {
                if (const auto answer = response.answerForQuestionID(question->ID())) {
                    // An empty array is blank to QVKStringIsBlank whatever the widget, so one
                    // value serves all answer types.
                    answer->setValue(orvo::Value(orvo::Array{}));
                }
                list.erase(std::find(list.begin(), list.end(), question));
                changed = true;
            }
            sortBySortOrder(list);
        }
    }
    return changed;
}

// Three questions give 2 * 3 + 2 = 8 passes, and a form without questions still gets 2.
std::size_t QVKBugFormRules::maximumPasses(QVKBugForm& form) {
    std::size_t questions = 0;
    for (const auto& group : form.questionGroups()) {
        questions += group->questions().size();
    }
    return 2 * questions + 2;
}

// The final pass that changes nothing is counted too, so lists that are already settled return 1.
// At the limit the lists stay as the last pass left them.
std::size_t QVKBugFormRules::settleVisibility(QVKBugForm& form, QVKFormResponse& response,
                                              QVKVisibleQuestions& visible) {
    const std::size_t limit = maximumPasses(form);
    std::size_t passes = 0;
    bool changed = true;
    while (changed && passes < limit) {
        changed = visibilityPass(form, response, visible);
        ++passes;
    }
    return passes;
}

bool QVKBugFormRules::hasFileArea(const QVKVisibleQuestions& visible) {
    for (const auto& [group, questions] : visible) {
        for (const auto& question : questions) {
            if (answerType(*question) == kRequiredFileZone) {
                return true;
            }
        }
    }
    return false;
}

// Written as a negation, so a size that is not a number is allowed, because it compares as not
// above the limit.
bool QVKBugFormRules::uploadSizeIsAllowed(double bytes, double limit) {
    return !(bytes > limit);
}

double QVKBugFormRules::archiveSize(const std::optional<std::filesystem::path>& archive) {
    if (!archive) {
        return 0;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*archive, error);
    return error ? 0 : static_cast<double>(size);
}
