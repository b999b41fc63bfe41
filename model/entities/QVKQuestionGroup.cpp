/*
 * Maps a group's fields onto keyed store values and rebuilds the group from the portal's JSON. The
 * import writes the group's own fields, has the questions imported in the group's own context,
 * sorts the resulting unordered set and stores it as an ordered relationship. Later reads,
 * including the lookup by role, rely on that stored order and do not sort again.
 */
#include "model/entities/QVKQuestionGroup.h"

#include <algorithm>
#include <utility>

#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKObjectDescription.h"
#include "model/entities/QVKQuestion.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONReading.h"
#include "platform/core/StringFormat.h"
#include "platform/store/ObjectContext.h"

namespace {

// Ascending by sortOrder, a question without one before all others.
std::vector<std::shared_ptr<QVKQuestion>> sortedBySortOrder(
    const QVKObjectSet<QVKQuestion>& questions) {
    std::vector<std::shared_ptr<QVKQuestion>> sorted(questions.begin(), questions.end());
    // An empty optional compares less than any number, so the orders 2, none, 1 become none, 1, 2.
    // std::sort is not stable, so questions with equal orders may end up in either sequence.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    return sorted;
}

}  // namespace

std::optional<std::string> QVKQuestionGroup::title() {
    return textValue("title");
}

void QVKQuestionGroup::setTitle(std::optional<std::string> title) {
    setTextValue("title", std::move(title));
}

std::optional<std::string> QVKQuestionGroup::textAsHTML() {
    return textValue("textAsHTML");
}

void QVKQuestionGroup::setTextAsHTML(std::optional<std::string> textAsHTML) {
    setTextValue("textAsHTML", std::move(textAsHTML));
}

std::optional<std::int64_t> QVKQuestionGroup::sortOrder() {
    return integerValue("sortOrder");
}

void QVKQuestionGroup::setSortOrder(std::optional<std::int64_t> sortOrder) {
    setIntegerValue("sortOrder", sortOrder);
}

std::shared_ptr<QVKBugForm> QVKQuestionGroup::bugForm() {
    return typedObject<QVKBugForm>("bugForm");
}

void QVKQuestionGroup::setBugForm(const std::shared_ptr<QVKBugForm>& bugForm) {
    setObject("bugForm", bugForm);
}

std::vector<std::shared_ptr<QVKQuestion>> QVKQuestionGroup::questions() {
    return typedOrderedObjects<QVKQuestion>("questions");
}

void QVKQuestionGroup::setQuestions(const std::vector<std::shared_ptr<QVKQuestion>>& questions) {
    setTypedOrderedObjects("questions", questions);
}

std::shared_ptr<QVKQuestion> QVKQuestionGroup::questionWithRole(std::string_view role) {
    for (const auto& question : questions()) {
        // An empty optional never equals a text, so a question without a role is passed over even
        // when `role` is the empty text.
        if (question->role() == role) {
            return question;
        }
    }
    return nullptr;
}

void QVKQuestionGroup::setPropertiesFromJSONObject(const orvo::Value& object) {
    const orvo::Value title = QVKJSONStringOrEmpty(object.find("title"));
    setTitle(QVKJSONText(&title));
    setTextAsHTML(QVKJSONText(object.find("text")));
    setSortOrder(QVKJSONIntegerOrNil(object.find("sort_order")));
    const orvo::Value* listed = object.find("questions");
    // A missing or non-array "questions" counts as an empty list, so such an object empties the
    // group instead of keeping its former questions.
    const orvo::Array questions =
        listed != nullptr && listed->isArray() ? *listed->array() : orvo::Array();
    // Sorting has to follow the import, because the comparison reads the sortOrder that the import
    // stores in each question.
    setQuestions(sortedBySortOrder(
        QVKManagedFeedbackObject::importFromJSONArray<QVKQuestion>(questions, *context())));
}

std::string QVKQuestionGroup::description() {
    return orvo::formatString("%@ title=%@; HTMLText=%@; %lu questions",
                              QVKObjectDescription(*this), title().value_or("(null)"),
                              textAsHTML().value_or("(null)"), questions().size());
}
