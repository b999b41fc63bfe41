/*
 * Reads and writes one question group through the keyed attribute calls of its base class, with no
 * state of its own here. Each getter and its setter share a key string, so a changed key must
 * change in both. The role search builds on the ordered question list.
 */
#include "model/QVKQuestionGroup.h"

#include <utility>

#include "model/QVKBugForm.h"
#include "model/QVKQuestion.h"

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
    // The first match in stored order ends the search, so a later question with the same role is
    // not returned. The result is a copied shared pointer, which outlives the temporary list.
    for (const auto& question : questions()) {
        if (question->role() == role) {
            return question;
        }
    }
    return nullptr;
}
