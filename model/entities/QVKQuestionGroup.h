// QVKQuestionGroup: one titled group of a bug form's questions (entity "QuestionGroup"), kept in
// the form at its `sortOrder`, with its questions in order.
//
// setPropertiesFromJSONObject() reads the portal's group object: "title", "text" (HTML),
// "sort_order" and "questions", whose objects are imported as questions (found or made by
// identifier) and kept sorted by their `sortOrder`, questions without one first. Questions the
// JSON no longer lists leave the group but stay in the store. Used on its context's queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"

class QVKBugForm;
class QVKQuestion;

class QVKQuestionGroup : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "QuestionGroup"; }

    std::optional<std::string> title();
    void setTitle(std::optional<std::string> title);
    std::optional<std::string> textAsHTML();
    void setTextAsHTML(std::optional<std::string> textAsHTML);
    std::optional<std::int64_t> sortOrder();
    void setSortOrder(std::optional<std::int64_t> sortOrder);
    std::shared_ptr<QVKBugForm> bugForm();
    void setBugForm(const std::shared_ptr<QVKBugForm>& bugForm);
    // In order; a question given twice is kept once, at its first position.
    std::vector<std::shared_ptr<QVKQuestion>> questions();
    void setQuestions(const std::vector<std::shared_ptr<QVKQuestion>>& questions);

    // The first question, in order, whose role equals `role` exactly; null when none.
    std::shared_ptr<QVKQuestion> questionWithRole(std::string_view role);

    void setPropertiesFromJSONObject(const orvo::Value& object) override;

    // "<object> title=<title>; HTMLText=<HTML>; <n> questions".
    std::string description();
};
