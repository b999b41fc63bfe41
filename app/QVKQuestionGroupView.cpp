/*
 * Stacks one question group's divider, title and lines from top to bottom in a white block. The
 * helpers share a reference to the view added last: appendView pins the new view under it and then
 * puts the new view in its place, so the order of calls is the order on screen. A group either
 * lists questions with answers or, when it collects files, matches file names against
 * requirements. The final pin from the last view to the bottom closes the chain from which the
 * block's height follows.
 */
#include "app/QVKQuestionGroupView.h"

#include <algorithm>

#include "app/QVKFileAttachmentView.h"
#include "app/QVKQuestionGroupStyle.h"
#include "app/QVKTexts.h"
#include "model/entities/QVKBugForm.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/VisualFormat.h"

using orvo::LayoutAttribute;
using orvo::LayoutConstraint;

namespace {

constexpr double kLeading = 25;
constexpr double kTrailing = 8;
constexpr std::uint64_t kRequiredFileZone = 5;

// Text is taken as it is, null becomes an empty string, and other kinds of value fall back to
// their description.
std::string textOf(const orvo::Value& value) {
    if (const std::string* text = value.text()) {
        return *text;
    }
    return value.isNull() ? "" : value.description();
}

}  // namespace

// Construction takes two steps because the pins to the block's own edges call shared_from_this(),
// which works only once a shared_ptr owns the view.
std::shared_ptr<QVKQuestionGroupView> QVKQuestionGroupView::initWithGroup(
    const std::shared_ptr<SimpleQuestionGroup>& group, bool showsDivider) {
    auto view = std::make_shared<QVKQuestionGroupView>();
    view->initializeWithGroup(group, showsDivider);
    return view;
}

// A null group still gets a title label, with empty text, and no lines below it.
void QVKQuestionGroupView::initializeWithGroup(const std::shared_ptr<SimpleQuestionGroup>& group,
                                               bool showsDivider) {
    setBackgroundColor(orvo::Color{1, 1, 1, 1});
    setTranslatesAutoresizingMaskIntoConstraints(false);
    ViewPtr previous;
    if (showsDivider) {
        auto divider = std::make_shared<orvo::View>();
        divider->setTranslatesAutoresizingMaskIntoConstraints(false);
        divider->setBackgroundColor(orvo::Color{0.8, 0.8, 0.8, 1});
        addSubview(divider);
        leadingTrailingContraintsForView(divider);
        addConstraint(constraintPinningViewToTop(divider, 0));
        addHeightConstraintToView(divider, 0.5);
        previous = divider;
    }
    auto title = makeLabel(QVKQuestionGroupTitleFont(), QVKGroupTitleColor());
    const auto questionGroup = group ? group->questionGroup() : nullptr;
    title->setText(orvo::toUtf16(questionGroup ? questionGroup->title().value_or("") : ""));
    addSubview(title);
    leadingTrailingContraintsForView(title);
    // Without a divider the title starts 10 points below the block's top; with one it starts 10
    // below the divider's bottom edge, so 10.5 from the top.
    addConstraint(previous ? constraintPinningView(title, previous, 10)
                           : constraintPinningViewToTop(title, 10));
    previous = title;
    if (group) {
        const auto questions = group->allQuestions();
        // A single question of the file type switches the whole group to file lines; no question
        // or answer labels are then made for it.
        const bool files = std::any_of(questions.begin(), questions.end(), [](const auto& q) {
            return q && q->answerType() == kRequiredFileZone;
        });
        if (files) {
            addFileAnswerViewsForQuestionGroup(group, previous);
        } else {
            for (std::size_t row = 0; row < group->questionCount(); ++row) {
                addQuestionAnswerLabelsWithPreviousView(previous, group->questionInRow(row),
                                                        group->answerInRow(row), group);
            }
        }
    }
    // The title is added in every case, so there is a last view to pin here even when the group
    // has no lines.
    addConstraint(constraintPinningViewToBottom(previous, 15));
}

std::shared_ptr<orvo::Label> QVKQuestionGroupView::makeLabel(const orvo::Font& font,
                                                             const orvo::Color& color) {
    auto label = std::make_shared<orvo::Label>();
    // Without this the label's frame would be turned into constraints of its own, which would
    // compete with the ones added here.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

// Adds two labels, so `previous` moves on twice: the question sits 10 points below the preceding
// pair and its answer 5 below the question. The group must not be null.
void QVKQuestionGroupView::addQuestionAnswerLabelsWithPreviousView(
    ViewPtr& previous, const std::shared_ptr<QVKQuestion>& question,
    const std::shared_ptr<QVKAnswer>& answer, const std::shared_ptr<SimpleQuestionGroup>& group) {
    auto questionLabel = makeLabel(QVKQuestionLabelFont(), QVKAnswerTextColor());
    // Zero means no limit on lines, so long text wraps and the label grows in height.
    questionLabel->setNumberOfLines(0);
    questionLabel->setText(orvo::toUtf16(question ? question->text().value_or("") : ""));
    appendView(questionLabel, previous, 10);

    auto answerLabel = makeLabel(QVKSubheadlineFont(), QVKAnswerTextColor());
    answerLabel->setNumberOfLines(0);
    const std::string text = answerText(question, answer, group->questionGroup());
    // Empty text covers a missing answer as well as an area keyword without a display name; both
    // show the placeholder in light grey.
    if (text.empty()) {
        answerLabel->setText(orvo::toUtf16(QVKTexts::localized("UNANSWERED_QUESTION_PLACEHOLDER")));
        answerLabel->setTextColor(QVKUnansweredColor());
    } else {
        answerLabel->setText(orvo::toUtf16(text));
    }
    appendView(answerLabel, previous, 5);
}

std::string QVKQuestionGroupView::answerText(const std::shared_ptr<QVKQuestion>& question,
                                             const std::shared_ptr<QVKAnswer>& answer,
                                             const std::shared_ptr<QVKQuestionGroup>& group) {
    if (!answer) {
        return "";
    }
    const orvo::Value value = answer->value();
    // An area answer stores a keyword, which the bug form translates for display. With a null
    // value the answer goes on to the joining below instead.
    if (question && question->role() == ":area" && !value.isNull()) {
        const auto form = group ? group->bugForm() : nullptr;
        return form ? form->issueAreaDisplayNameForKeyword(value).value_or("") : "";
    }
    std::string joined;
    const auto values = answer->values();
    for (std::size_t i = 0; values && i < values->size(); ++i) {
        // The separator goes before each value but the first: "a" and "b" give "a\rb", and a
        // single value stays unchanged.
        joined += (i ? "\r" : "") + textOf((*values)[i]);
    }
    return joined;
}

// Shares the file names out among the requirements. With requirements R1 and R2 and names a and b,
// where R1 matches only b and R2 matches neither, the lines are b with R1, then a with no
// requirement, then R2's own name in red.
void QVKQuestionGroupView::addFileAnswerViewsForQuestionGroup(
    const std::shared_ptr<SimpleQuestionGroup>& group, ViewPtr& previous) {
    const auto response = group->formResponse();
    const auto requirements =
        claimOrder(response ? response->fileRequirements() : QVKObjectSet<QVKFileRequirement>{});
    // A copy, because the loop below walks `requirements` while met ones are erased from this
    // list.
    std::vector<std::shared_ptr<QVKFileRequirement>> unmet = requirements;
    std::vector<std::string> names;
    // The file names come from row 0 alone; without an answer there the list stays empty and each
    // requirement is shown as unmet.
    const auto firstAnswer = group->answerInRow(0);
    const auto values = firstAnswer ? firstAnswer->values() : std::nullopt;
    for (std::size_t i = 0; values && i < values->size(); ++i) {
        names.push_back(textOf((*values)[i]));
    }
    bool first = true;
    // Captures by reference, so each line moves `previous` on and only the first of all the lines,
    // whichever loop adds it, gets the wider gap of 10.
    auto addLine = [&](const std::optional<std::string>& name,
                       const std::shared_ptr<QVKFileRequirement>& requirement,
                       const orvo::Color& color) {
        appendView(
            QVKFileAttachmentView::initWithFileName(name, requirement, QVKSubheadlineFont(), color),
            previous, first ? 10 : 5);
        first = false;
    };
    // The order decides who gets a name that several requirements match: the earlier one takes it,
    // and the later one must find another.
    for (const auto& requirement : requirements) {
        if (auto name = satisfierForRequirement(requirement, names)) {
            addLine(name, requirement, QVKAnswerTextColor());
            // The search always succeeds, as the name was picked from this list. One occurrence is
            // removed, so a file meets at most one requirement, while a second file of the same
            // name stays available.
            names.erase(std::find(names.begin(), names.end(), *name));
            std::erase(unmet, requirement);
        }
    }
    for (const auto& name : names) {
        addLine(name, nullptr, QVKAnswerTextColor());
    }
    for (const auto& requirement : unmet) {
        addLine(requirement->name().value_or(""), requirement, QVKMissingFileColor());
    }
}

std::optional<std::string> QVKQuestionGroupView::satisfierForRequirement(
    const std::shared_ptr<QVKFileRequirement>& requirement, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        // A null requirement matches nothing.
        if (requirement && requirement->matchesFilename(name)) {
            return name;
        }
    }
    return std::nullopt;
}

// Sorting frees the result from the set's own iteration order. Names compare by character code, so
// "Zip" comes before "alpha"; a requirement without a name counts as empty and comes first, and
// equal names are settled by identifier.
std::vector<std::shared_ptr<QVKFileRequirement>> QVKQuestionGroupView::claimOrder(
    const QVKObjectSet<QVKFileRequirement>& requirements) {
    std::vector<std::shared_ptr<QVKFileRequirement>> ordered(requirements.begin(),
                                                             requirements.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const std::string nameA = a->name().value_or("");
        const std::string nameB = b->name().value_or("");
        return nameA != nameB ? nameA < nameB : a->remoteID() < b->remoteID();
    });
    return ordered;
}

// The view must join the block before its constraints do, since they tie it to the block and to a
// sibling. `previous` must already be in the block.
void QVKQuestionGroupView::appendView(const ViewPtr& view, ViewPtr& previous, double spacing) {
    addSubview(view);
    leadingTrailingContraintsForView(view);
    addConstraint(constraintPinningView(view, previous, spacing));
    previous = view;
}

void QVKQuestionGroupView::leadingTrailingContraintsForView(const ViewPtr& view) {
    // In a block 320 points wide this puts a view from 25 to 312, 287 points wide. If the format
    // yields no constraints, the view is left without horizontal ones.
    auto made = orvo::constraintsWithVisualFormat(
        "|-(l)-[v]-(t)-|", {{"l", kLeading}, {"t", kTrailing}}, {{"v", view}});
    if (made.ok()) {
        addConstraints(*made);
    }
}

std::shared_ptr<LayoutConstraint> QVKQuestionGroupView::constraintPinningView(const ViewPtr& view,
                                                                              const ViewPtr& above,
                                                                              double constant) {
    return LayoutConstraint::make(view, LayoutAttribute::top, above, LayoutAttribute::bottom, 1,
                                  constant);
}

std::shared_ptr<LayoutConstraint> QVKQuestionGroupView::constraintPinningViewToTop(
    const ViewPtr& view, double constant) {
    return LayoutConstraint::make(view, LayoutAttribute::top, shared_from_this(),
                                  LayoutAttribute::top, 1, constant);
}

std::shared_ptr<LayoutConstraint> QVKQuestionGroupView::constraintPinningViewToBottom(
    const ViewPtr& view, double constant) {
    // The constant is negated because the view's bottom lies above the block's: 15 becomes bottom
    // minus 15.
    auto pin = LayoutConstraint::make(view, LayoutAttribute::bottom, shared_from_this(),
                                      LayoutAttribute::bottom, 1, -constant);
    // Lower than required, so the pin gives way when stronger constraints fix the block at another
    // height.
    pin->priority = 250;
    return pin;
}

void QVKQuestionGroupView::addHeightConstraintToView(const ViewPtr& view, double height) {
    // A height involves no second view, so the constraint is held by the view itself and not by
    // the block.
    view->addConstraint(LayoutConstraint::make(view, LayoutAttribute::height, nullptr,
                                               LayoutAttribute::none, 1, height));
}
