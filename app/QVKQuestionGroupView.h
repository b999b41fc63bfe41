// QVKQuestionGroupView: one block of the response summary: an optional 0.5-point divider, the
// group's title, then each listed question with its answer, or, for a group that collects
// required files (a question of answer type 5), one line per file: first each requirement with
// the file name that meets it, then the file names no requirement claims, then, in red, the
// requirements no file meets. Requirements claim names in a fixed order (by name, then by
// identifier), so the same answers always give the same lines. Lines start 25
// points from the leading edge and end 8 before the trailing one; the last one sits 15 above
// the bottom (priority 250). Built completely when made; never changes.
//
// Threads: main queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SimpleQuestionGroup.h"
#include "model/entities/QVKFileRequirement.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

class QVKQuestionGroupView : public orvo::View {
public:
    static std::shared_ptr<QVKQuestionGroupView> initWithGroup(
        const std::shared_ptr<SimpleQuestionGroup>& group, bool showsDivider);

    // The text an answer shows: an ":area" answer's issue-area display name, else its values
    // joined by carriage returns.
    static std::string answerText(const std::shared_ptr<QVKQuestion>& question,
                                  const std::shared_ptr<QVKAnswer>& answer,
                                  const std::shared_ptr<QVKQuestionGroup>& group);
    // The first of `names` that the requirement matches, or nothing.
    static std::optional<std::string> satisfierForRequirement(
        const std::shared_ptr<QVKFileRequirement>& requirement,
        const std::vector<std::string>& names);
    // The requirements in the order in which they claim file names.
    static std::vector<std::shared_ptr<QVKFileRequirement>> claimOrder(
        const QVKObjectSet<QVKFileRequirement>& requirements);

    std::string className() const override { return "QVKQuestionGroupView"; }

private:
    using ViewPtr = std::shared_ptr<orvo::View>;

    void initializeWithGroup(const std::shared_ptr<SimpleQuestionGroup>& group, bool showsDivider);
    void addQuestionAnswerLabelsWithPreviousView(ViewPtr& previous,
                                                 const std::shared_ptr<QVKQuestion>& question,
                                                 const std::shared_ptr<QVKAnswer>& answer,
                                                 const std::shared_ptr<SimpleQuestionGroup>& group);
    void addFileAnswerViewsForQuestionGroup(const std::shared_ptr<SimpleQuestionGroup>& group,
                                            ViewPtr& previous);
    void appendView(const ViewPtr& view, ViewPtr& previous, double spacing);
    std::shared_ptr<orvo::Label> makeLabel(const orvo::Font& font, const orvo::Color& color);

    void leadingTrailingContraintsForView(const ViewPtr& view);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningView(const ViewPtr& view,
                                                                  const ViewPtr& above,
                                                                  double constant);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningViewToTop(const ViewPtr& view,
                                                                       double constant);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningViewToBottom(const ViewPtr& view,
                                                                          double constant);
    static void addHeightConstraintToView(const ViewPtr& view, double height);
};
