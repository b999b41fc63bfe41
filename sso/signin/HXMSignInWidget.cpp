/*
 * Runs a two-row sign-in table and turns field events into model updates and delegate calls.
 * widget() picks the system variant and subscribes it to undo and redo notifications; the table,
 * cells and fields are then built on first request, with the style hooks run last. Text callbacks
 * pass through model_, which refuses or records edits, and the return key moves focus or ends in
 * onSignIn(). Lazy building hands out shared_from_this(), so the widget must already be owned by a
 * shared_ptr, as widgetForModernSystem() ensures.
 */
#include "sso/signin/HXMSignInWidget.h"

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMSignInWidget_Legacy.h"
#include "sso/signin/HXMSignInWidget_Modern.h"
#include "sso/signin/HXMSystemGeneration.h"

namespace {

constexpr orvo::Rect kTableFrame = orvo::Rect::make(0, 0, 320, 112);
constexpr orvo::Rect kCellFrame = orvo::Rect::make(0, 0, 320, 40);
// Label and field share a row without overlapping: the label ends at 8 + 120 = 128, where the
// field begins, and the field ends at 296 of the cell's 320 points.
constexpr orvo::Rect kLabelFrame = orvo::Rect::make(8, 7, 120, 30);
constexpr orvo::Rect kFieldFrame = orvo::Rect::make(128, 6, 168, 31);

std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

}  // namespace

std::shared_ptr<HXMSignInWidget> HXMSignInWidget::widget() {
    return widgetForModernSystem(HXMIsRunningOnModernMobileSystem());
}

std::shared_ptr<HXMSignInWidget> HXMSignInWidget::widgetForModernSystem(bool modern) {
    if (modern) {
        return registered(std::shared_ptr<HXMSignInWidget>(new HXMSignInWidget_Modern));
    }
    return registered(std::shared_ptr<HXMSignInWidget>(new HXMSignInWidget_Legacy));
}

std::shared_ptr<HXMSignInWidget> HXMSignInWidget::registered(
    std::shared_ptr<HXMSignInWidget> widget) {
    // The observers capture a weak pointer because the widget keeps their handles itself; a strong
    // one would keep the widget alive for as long as it is subscribed. This runs outside the
    // constructor, where there is no shared_ptr yet to take it from.
    std::weak_ptr<HXMSignInWidget> weak = widget;
    auto& center = *orvo::NotificationCenter::defaultCenter();
    widget->undoObserver_ = center.addObserver(orvo::UndoManager::kDidUndoNotification, nullptr,
                                               nullptr, [weak](const orvo::Notification&) {
                                                   if (auto self = weak.lock()) {
                                                       self->undoManagerDidUndo();
                                                   }
                                               });
    widget->redoObserver_ = center.addObserver(orvo::UndoManager::kDidRedoNotification, nullptr,
                                               nullptr, [weak](const orvo::Notification&) {
                                                   if (auto self = weak.lock()) {
                                                       self->undoManagerDidRedo();
                                                   }
                                               });
    return widget;
}

HXMSignInWidget::~HXMSignInWidget() {
    // Teardown works on the members directly: the lazy accessors could build a table or field
    // anew, and shared_from_this() throws once the last owner is gone. The observers go first, so
    // that no undo or redo arrives for a widget being dismantled.
    undoObserver_ = {};
    redoObserver_ = {};
    model_.clearTexts();
    accountEditCell_.reset();
    passwordEditCell_.reset();
    if (table_) {
        // The table may still be held by its superview or another owner, so its links to this
        // widget are cut before it is released.
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
        table_->removeFromSuperview();
        table_.reset();
    }
    accountLabel_.reset();
    accountField_.reset();  // the fields hold their delegate weakly
    passwordField_.reset();
}

const std::shared_ptr<orvo::TableView>& HXMSignInWidget::table() {
    if (!table_) {
        table_ = std::make_shared<orvo::TableView>(kTableFrame, orvo::TableViewStyle::grouped);
        table_->setScrollEnabled(false);
        table_->setShowsHorizontalScrollIndicator(false);
        table_->setShowsVerticalScrollIndicator(false);
        table_->setBackgroundColor(orvo::kClearColor);
        table_->setBackgroundView(nullptr);
        table_->setDataSource(shared_from_this());
        table_->setDelegate(shared_from_this());
        styleTable(*table_);
    }
    return table_;
}

const std::shared_ptr<orvo::TableViewCell>& HXMSignInWidget::accountEditCell() {
    // The field is created here together with its cell, which is why accountField() obtains it by
    // building the cell. Both are kept, so the typed text survives when the table asks for the row
    // again.
    if (!accountEditCell_) {
        accountEditCell_ = makeCell("HXMAccountCell");
        accountEditCell_->contentView()->addSubview(accountLabel());
        accountField_ = makeField(kHXMAccountTextFieldTag);
        accountField_->setPlaceholder(localized(kHXMPlaceholderAccountName));
        accountField_->setReturnKeyType(orvo::kReturnKeyNext);
        accountField_->setAutocapitalizationType(orvo::Autocapitalization::none);
        accountField_->setAutocorrectionType(orvo::Autocorrection::no);
        accountField_->setKeyboardType(orvo::KeyboardType::email);
        accountEditCell_->contentView()->addSubview(accountField_);
        styleCell(*accountEditCell_);
    }
    return accountEditCell_;
}

const std::shared_ptr<orvo::TableViewCell>& HXMSignInWidget::passwordEditCell() {
    if (!passwordEditCell_) {
        passwordEditCell_ = makeCell("HXMPasswordCell");
        passwordEditCell_->contentView()->addSubview(makePasswordLabel());
        passwordField_ = makeField(kHXMPasswordTextFieldTag);
        passwordField_->setPlaceholder(localized("Required"));
        passwordField_->setSecureTextEntry(true);
        passwordField_->setReturnKeyType(orvo::kReturnKeyGo);
        // Return stays enabled on an empty password; textFieldShouldReturn() decides what it does.
        passwordField_->setEnablesReturnKeyAutomatically(false);
        passwordEditCell_->contentView()->addSubview(passwordField_);
        styleCell(*passwordEditCell_);
    }
    return passwordEditCell_;
}

const std::shared_ptr<orvo::TextField>& HXMSignInWidget::accountField() {
    if (!accountField_) {
        accountEditCell();
    }
    return accountField_;
}

const std::shared_ptr<orvo::TextField>& HXMSignInWidget::passwordField() {
    if (!passwordField_) {
        passwordEditCell();
    }
    return passwordField_;
}

const std::shared_ptr<orvo::Label>& HXMSignInWidget::accountLabel() {
    if (!accountLabel_) {
        accountLabel_ = std::make_shared<orvo::Label>(kLabelFrame);
        accountLabel_->setText(localized("Tolvane ID"));
        accountLabel_->setTextAlignment(orvo::TextAlignment::left);
        accountLabel_->setTextColor(orvo::kBlackColor);
        accountLabel_->setUserInteractionEnabled(false);
        accountLabel_->setBackgroundColor(orvo::kClearColor);
        styleAccountLabel(*accountLabel_);
    }
    return accountLabel_;
}

void HXMSignInWidget::setPosition(orvo::Point position) {
    // Going through table() creates the table if needed, which makes the direct use of table_
    // below valid.
    orvo::Rect frame = table()->frame();
    frame.origin = position;
    table_->setFrame(frame);
}

void HXMSignInWidget::disableControls(bool disable) {
    auto& account = accountField();
    auto& password = passwordField();
    // Focus is given up before the fields are disabled and, further down, requested only after
    // they are enabled, since a disabled field cannot take it.
    if (disable) {
        (void)password->resignFirstResponder();
        (void)account->resignFirstResponder();
    }
    account->setEnabled(!disable);
    password->setEnabled(!disable);
    if (!disable) {
        // An empty account name draws focus to the account field, a filled one to the password
        // field. A target that already has focus is left alone.
        auto& target = account->text().empty() ? account : password;
        auto& other = target == account ? password : account;
        if (!target->isFirstResponder()) {
            (void)other->resignFirstResponder();
            (void)target->becomeFirstResponder();
        }
    }
}

void HXMSignInWidget::checkTextFields() {
    // The members are passed rather than the accessors' results, so a check does not build the
    // fields; the model accepts null for either.
    model_.resynchronise(accountField_.get(), passwordField_.get());
}

void HXMSignInWidget::onSignIn() {
    if (auto delegate = this->delegate()) {
        delegate->onSignIn(*this);
    }
}

void HXMSignInWidget::onRecallo() {
    const std::string question =
        "Would you like to visit " + HXMRealmConfiguration::textRecoveryHost();
    // The answer arrives in alertViewClickedButton(), since the alert is given this widget as its
    // delegate.
    orvo::AlertView::make(u"", localized(question), shared_from_this(), localized("Cancel"),
                          {u"Recallo\u2026"})
        ->show();
}

void HXMSignInWidget::undoManagerDidUndo() {
    model_.undo(accountField_.get(), passwordField_.get());
}

void HXMSignInWidget::undoManagerDidRedo() {
    model_.redo(accountField_.get(), passwordField_.get());
}

std::shared_ptr<orvo::TableViewCell> HXMSignInWidget::cellForRow(orvo::TableView&,
                                                                 orvo::IndexPath indexPath) {
    return indexPath.row == 0 ? accountEditCell() : passwordEditCell();
}

void HXMSignInWidget::textFieldDidBeginEditing(orvo::TextField& field) {
    model_.beginEditing(accountField_.get(), field);
}

bool HXMSignInWidget::textFieldShouldChangeCharacters(orvo::TextField& field, orvo::TextRange range,
                                                      std::u16string_view replacement) {
    // The limit is passed for both fields, but the model applies it to the password only.
    return model_.shouldChange(accountField_.get(), field, range, replacement, kMaxPasswordLength);
}

bool HXMSignInWidget::textFieldShouldClear(orvo::TextField& field) {
    // Returning true lets the field clear itself; the model's text and caret are reset here first.
    model_.cleared(accountField_.get(), field);
    return true;
}

bool HXMSignInWidget::textFieldShouldReturn(orvo::TextField& field) {
    // The account field only passes focus on. In the password field, a delegate that is absent or
    // declines authentication means just giving up focus; otherwise sign-in starts when both model
    // texts are non-empty, and with either one empty the field keeps focus and onSignIn() is not
    // called.
    bool isPassword = &field == passwordField_.get();
    if (&field == accountField_.get()) {
        (void)accountField_->resignFirstResponder();
        (void)passwordField()->becomeFirstResponder();
    }
    auto delegate = this->delegate();
    bool authenticate = delegate && delegate->shouldAuthenticateOnUserInput();
    if (isPassword && !authenticate) {
        (void)passwordField_->resignFirstResponder();
    } else if (isPassword && !model_.passwordText.empty() && !model_.accountNameText.empty()) {
        (void)passwordField_->resignFirstResponder();
        onSignIn();
    }
    return true;
}

void HXMSignInWidget::alertViewClickedButton(orvo::AlertView&, std::int64_t buttonIndex) {
    // Index 0 is the cancel button and needs no action.
    if (buttonIndex != 0) {
        if (auto delegate = this->delegate()) {
            delegate->onRecallo(*this);
        }
    }
}

std::shared_ptr<orvo::TableViewCell> HXMSignInWidget::makeCell(const char* reuseIdentifier) {
    auto cell =
        orvo::TableViewCell::make(orvo::TableViewCellStyle::standard, reuseIdentifier, kCellFrame);
    cell->setSelectionStyle(orvo::TableViewCellSelectionStyle::none);
    return cell;
}

std::shared_ptr<orvo::Label> HXMSignInWidget::makePasswordLabel() {
    // Unlike the account label, this one is not kept in a member: the cell's content view holds it
    // and its tag identifies it.
    auto label = std::make_shared<orvo::Label>(kLabelFrame);
    label->setText(localized("Password"));
    label->setTextAlignment(orvo::TextAlignment::left);
    label->setTextColor(orvo::kBlackColor);
    label->setFont(orvo::Font::boldSystemFont(16));
    label->setUserInteractionEnabled(false);
    label->setBackgroundColor(orvo::kClearColor);
    label->setTag(kHXMPasswordLabelTag);
    return label;
}

std::shared_ptr<orvo::TextField> HXMSignInWidget::makeField(std::int64_t tag) {
    auto field = std::make_shared<orvo::TextField>(kFieldFrame);
    field->setTextAlignment(orvo::TextAlignment::left);
    field->setBorderStyle(orvo::BorderStyle::none);
    field->setTextColor(orvo::kBlackColor);
    field->setContentVerticalAlignment(orvo::ContentVerticalAlignment::center);
    field->setClearButtonMode(orvo::ClearButtonMode::whileEditing);
    field->setTag(tag);
    // The field does not own its delegate, so widget and field do not keep each other alive.
    field->setDelegate(shared_from_this());
    return field;
}
