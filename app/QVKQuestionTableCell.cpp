/*
 * Builds a question row from a layout description and shows or hides its error arrow. The arrow is
 * made once with the cell and moves in and out of the content view; whether it has a superview is
 * the test for being shown. The flag set through setShowError holds the wanted state, and
 * updateErrorArrow brings the arrow into line with it. The constraints made for one showing are
 * kept so that hiding can remove exactly those.
 */
#include "app/QVKQuestionTableCell.h"

#include "app/QVKAppImage.h"
#include "model/support/QVKLog.h"
#include "platform/ui/VisualFormat.h"

namespace {

// Used for the height only; the width of 18 is written in the format string in showErrorArrow, so
// the two must change together.
constexpr double kArrowSize = 18;
constexpr orvo::Color kFauxAccessoryTint{199.0 / 255, 199.0 / 255, 204.0 / 255, 1};

// A missing frame, or one that is not an array of exactly four entries, gives an empty rectangle;
// an entry without a real value counts as 0.
orvo::Rect frameOf(const orvo::Value& part) {
    const orvo::Value* frame = part.find("frame");
    const orvo::Array* numbers = frame ? frame->array() : nullptr;
    if (!numbers || numbers->size() != 4) {
        return {};
    }
    const auto at = [&](std::size_t i) { return (*numbers)[i].asReal().value_or(0); };
    return orvo::Rect::make(at(0), at(1), at(2), at(3));
}

// The result points into the prototype, so it is valid only while that dictionary lives unchanged.
// An entry that is not a dictionary counts as absent.
const orvo::Value* part(const orvo::Dictionary& prototype, const char* name) {
    const auto found = prototype.find(name);
    return found != prototype.end() && found->second.isDictionary() ? &found->second : nullptr;
}

// Without a usable "fontSize" the label keeps the font it was made with.
std::shared_ptr<QVKBugFormLabel> labelFrom(const orvo::Value& description) {
    auto label = std::make_shared<QVKBugFormLabel>(frameOf(description));
    if (const orvo::Value* size = description.find("fontSize"); size && size->asReal()) {
        label->setFont(orvo::Font::systemFont(*size->asReal()));
    }
    return label;
}

}  // namespace

QVKQuestionTableCell::QVKQuestionTableCell(orvo::TableViewCellStyle style,
                                           std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier), orvo::Rect::make(0, 0, 320, 80)) {
    commonInit();
}

QVKQuestionTableCell::QVKQuestionTableCell(orvo::Rect frame)
    : TableViewCell(orvo::TableViewCellStyle::standard, "", frame) {
    commonInit();
}

// Both constructors end here. The arrow is made but not added to a view, so a new cell starts with
// it hidden.
void QVKQuestionTableCell::commonInit() {
    showError_ = false;
    errorArrow_ = std::make_shared<orvo::ImageView>(QVKAppImage::named("missing-question"));
    errorArrow_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

std::shared_ptr<QVKQuestionTableCell> QVKQuestionTableCell::fromLayout(
    std::string reuseIdentifier, const orvo::Dictionary& prototype) {
    auto cell = std::make_shared<QVKQuestionTableCell>(orvo::TableViewCellStyle::standard,
                                                       std::move(reuseIdentifier));
    if (const orvo::Value* description = part(prototype, "questionLabel")) {
        auto label = labelFrom(*description);
        // The content view takes ownership here; the cell keeps only a weak reference, which would
        // expire at the end of this block otherwise.
        cell->contentView()->addSubview(label);
        cell->setQuestionLabel(label);
    }
    if (const orvo::Value* description = part(prototype, "answerLabel")) {
        auto label = labelFrom(*description);
        cell->contentView()->addSubview(label);
        cell->setAnswerLabel(label);
    }
    if (const orvo::Value* description = part(prototype, "fauxAccessoryView")) {
        const orvo::Value* image = description->find("image");
        auto view = std::make_shared<orvo::ImageView>(
            image && image->text() ? QVKAppImage::named(*image->text()) : nullptr);
        view->setFrame(frameOf(*description));
        cell->contentView()->addSubview(view);
        cell->setFauxAccessoryView(view);
    }
    // Comes last because it tints the disclosure image, which must be in place by then.
    cell->awakeFromLayout();
    return cell;
}

void QVKQuestionTableCell::awakeFromLayout() {
    updateErrorArrow();
    if (auto accessory = fauxAccessoryView()) {
        accessory->setTintColor(kFauxAccessoryTint);
    }
}

// Repeating the same value is harmless, since showing and hiding each check the arrow's present
// state first.
void QVKQuestionTableCell::setShowError(bool showError) {
    showError_ = showError;
    updateErrorArrow();
}

void QVKQuestionTableCell::updateErrorArrow() {
    if (showError_) {
        showErrorArrow();
    } else {
        hideErrorArrow();
    }
}

void QVKQuestionTableCell::showErrorArrow() {
    auto questionLabel = this->questionLabel();
    // Without a question label there is nothing to place the arrow against, so it stays hidden
    // although the flag remains set; a later updateErrorArrow tries again.
    if (!errorArrow_ || errorArrow_->superview() != nullptr || !questionLabel) {
        return;
    }
    const auto& content = contentView();
    content->addSubview(errorArrow_);
    // The inset is read at each showing. With a left inset of 15 the arrow spans 15 to 33, and the
    // labels are asked to start at 41.
    const orvo::LayoutMetrics metrics{{"margin", separatorInset().left}};
    orvo::LayoutViews views{{"arrow", errorArrow_}, {"q", questionLabel}};
    if (auto answerLabel = this->answerLabel()) {
        views["a"] = answerLabel;
    }
    // The formats are tried one by one, so that a row without an answer label, where "a" is
    // undefined, still gets the constraints to its question.
    for (const char* format : {"|-margin-[arrow(18)]-8-[q]", "[arrow]-8-[a]"}) {
        auto made = orvo::constraintsWithVisualFormat(format, metrics, views);
        if (!made) {
            QVK_LOG_DEBUG("error arrow layout %@: %@", format, made.error());
            continue;
        }
        arrowConstraints_.insert(arrowConstraints_.end(), made->begin(), made->end());
    }
    arrowConstraints_.push_back(
        orvo::LayoutConstraint::make(errorArrow_, orvo::LayoutAttribute::height, nullptr,
                                     orvo::LayoutAttribute::none, 1, kArrowSize));
    arrowConstraints_.push_back(
        orvo::LayoutConstraint::make(errorArrow_, orvo::LayoutAttribute::centerY, content,
                                     orvo::LayoutAttribute::centerY, 1, 0));
    content->addConstraints(arrowConstraints_);
}

void QVKQuestionTableCell::hideErrorArrow() {
    if (errorArrow_ && errorArrow_->superview() != nullptr) {
        errorArrow_->removeFromSuperview();
        // The arrow's rules go with it.
        for (const auto& constraint : arrowConstraints_) {
            contentView()->removeConstraint(constraint);
        }
        // Otherwise the next showing would add these old constraints again along with its new
        // ones.
        arrowConstraints_.clear();
    }
}
