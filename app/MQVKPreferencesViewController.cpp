/*
 * Runs a settings table of two prebuilt cells, one for signing out and one for resetting stored
 * notices, with the app version as footer. A tap is routed by the cell's reuse identifier. Signing
 * out goes directly, or through a warning and the cancelling of running uploads, and both ways end
 * in the same logout-and-close step. The reset works on three stored defaults, which also decide
 * the colour of its row, so the row is recoloured after they change.
 */
#include "app/MQVKPreferencesViewController.h"

#include "app/QVKPresentedScreen.h"
#include "app/QVKTexts.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/Utf16.h"
#include "sync/QVKData.h"

namespace {

constexpr orvo::Color kGrayColor{0.5, 0.5, 0.5, 1};

std::u16string text(const char* key) {
    return orvo::toUtf16(QVKTexts::localized(key));
}

}  // namespace

void MQVKPreferencesViewController::viewDidLoad() {
    orvo::TableViewController::viewDidLoad();
    navigationItem().setTitle(text("PREFERENCES"));
    auto done =
        std::make_shared<orvo::BarButtonItem>(text("DONE"), orvo::BarButtonItem::Style::done);
    // Weak, because the screen's navigation item keeps the button and the button keeps this
    // closure.
    std::weak_ptr<orvo::ViewController> weakSelf = weak_from_this();
    done->setTargetAction(this, "didTapDone:", [weakSelf](orvo::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<MQVKPreferencesViewController>(weakSelf.lock())) {
            self->didTapDone();
        }
    });
    navigationItem().setRightBarButtonItem(done);

    // The observer needs only the table and holds it weakly. Its token is kept in a member so that
    // the observation lasts beyond this method; each change of text size reloads the rows.
    std::weak_ptr<orvo::TableView> weakTable = tableView();
    textSizeChanges_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::kContentSizeCategoryDidChangeNotification, nullptr, nullptr,
        [weakTable](const orvo::Notification&) {
            if (auto table = weakTable.lock()) {
                table->reloadData();
            }
        });

    // The two cells are created once and handed out again on every reload, not dequeued. Their
    // identifiers matter all the same: didSelectRow tells the rows apart by them.
    signOutCell_ = orvo::TableViewCell::make(orvo::TableViewCellStyle::standard, kSignOutCell);
    signOutCell_->textLabel()->setText(text("SIGN_OUT_BUTTON"));
    resetCell_ = orvo::TableViewCell::make(orvo::TableViewCellStyle::standard, kResetWarningsCell);
    resetCell_->textLabel()->setText(text("RESET_WARNINGS"));
    resetCell_->setSelectionStyle(orvo::TableViewCellSelectionStyle::none);
    colourResetRow();
    // The label must exist before updateFooter writes to it. It serves as the store of the footer
    // text that titleForFooter reads.
    versionLabel_ = std::make_shared<orvo::Label>();
    updateFooter();
}

void MQVKPreferencesViewController::viewWillTransitionToSize(orvo::Size size) {
    orvo::TableViewController::viewWillTransitionToSize(size);
    // The cells are made in viewDidLoad, so before that there is nothing to lay out again.
    if (isViewLoaded()) {
        tableView()->reloadData();
    }
}

void MQVKPreferencesViewController::updateFooter() {
    const auto bundle = orvo::Bundle::main();
    // Gives name, version and build, for example "Name 2.1 (45)".
    versionLabel_->setText(orvo::toUtf16(
        orvo::formatString("%@ %@ (%@)", bundle->name(), bundle->version(), bundle->build())));
}

std::shared_ptr<orvo::TableViewCell> MQVKPreferencesViewController::cellForRow(
    orvo::TableView&, orvo::IndexPath indexPath) {
    // The row number is ignored: section 0 is the sign-out cell and any other section the reset
    // cell.
    return indexPath.section == 0 ? signOutCell_ : resetCell_;
}

std::optional<std::u16string> MQVKPreferencesViewController::titleForFooter(orvo::TableView&,
                                                                            std::size_t section) {
    // The table may ask before the label is made; it then gets no footer instead of a null access.
    if (section != 1 || !versionLabel_) {
        return std::nullopt;
    }
    return versionLabel_->text();
}

void MQVKPreferencesViewController::didSelectRow(orvo::TableView& table,
                                                 orvo::IndexPath indexPath) {
    auto cell = table.cellForRow(indexPath);
    if (!cell) {
        return;
    }
    if (cell->reuseIdentifier() == kResetWarningsCell) {
        didResetWarnings();
        table.deselectRow(indexPath, true);
    } else if (cell->reuseIdentifier() == kSignOutCell) {  // the layout's button action
        table.deselectRow(indexPath, true);
        didTapSignOut();
    }
}

void MQVKPreferencesViewController::didTapDone() {
    QVKPresentedScreen::dismiss(*this, true);
}

// Without running uploads there is nothing to lose, so no question is asked. Otherwise only the
// destructive button goes on; cancel has no handler and leaves session and uploads alone.
void MQVKPreferencesViewController::didTapSignOut() {
    if (QVKData::sharedInstance()->formResponsesBeingUploaded().empty()) {
        logOutAndClose();
        return;
    }
    std::weak_ptr<orvo::ViewController> weakSelf = weak_from_this();
    showAlert("SIGNOUT_UPLOAD_WARN_TITLE", "SIGNOUT_UPLOAD_WARN_MESSAGE",
              {{QVKTexts::localized("CANCEL"), orvo::AlertAction::Style::standard, nullptr},
               {QVKTexts::localized("SIGNOUT"), orvo::AlertAction::Style::destructive,
                [weakSelf](orvo::AlertController&) {
                    if (auto self = std::static_pointer_cast<MQVKPreferencesViewController>(
                            weakSelf.lock())) {
                        self->signOutCancellingUploads();
                    }
                }}});
}

void MQVKPreferencesViewController::signOutCancellingUploads() {
    // Taken again: an upload may have ended while the warning was up.
    const auto data = QVKData::sharedInstance();
    const auto uploads = data->formResponsesBeingUploaded();
    // Shared by all the callbacks and set to the full count before the first cancellation starts,
    // so an early callback cannot reach zero too soon: with 3 uploads it goes 2, 1, 0 and only the
    // last logs out.
    auto left = std::make_shared<std::size_t>(uploads.size());
    // With no uploads left no callback would ever come, so the logout has to happen here.
    if (*left == 0) {
        logOutAndClose();
        return;
    }
    // A strong reference on purpose: the screen has to outlive the cancellations to finish the
    // logout.
    auto self = std::static_pointer_cast<MQVKPreferencesViewController>(shared_from_this());
    for (const auto& response : uploads) {
        data->cancelBackgroundUploadOfFormResponse(response, [self, left] {
            // The counter is changed only on the main queue, so it needs no lock whichever queue
            // the callbacks come from.
            orvo::Queue::main()->async([self, left] {
                if (--*left == 0) {
                    self->logOutAndClose();  // only once every upload is cancelled
                }
            });
        });
    }
}

void MQVKPreferencesViewController::logOutAndClose() {
    QVKData::sharedInstance()->loginManager()->logOut();
    didTapDone();
}

// True when there is something to reset, that is when at least one of the three defaults is set.
// The user entry counts by its mere presence, whatever its value; the legal version counts when it
// is not 0, so a stored 3 alone is enough.
bool MQVKPreferencesViewController::isWarningsOn() {
    const auto defaults = orvo::UserDefaults::standard();
    return defaults->boolean("QVKSuppressPrivacyNotice") ||
           defaults->object("SuppressPrivacyNoticeUser").has_value() ||
           defaults->integer("AgreedLegalVersion") != 0;
}

void MQVKPreferencesViewController::didResetWarnings() {
    // Matches the grey row: with nothing to reset, a tap raises no question.
    if (!isWarningsOn()) {
        return;
    }
    std::weak_ptr<orvo::ViewController> weakSelf = weak_from_this();
    showAlert("RESET_WARNINGS", "RESET_WARNINGS_MESSAGE",
              {{QVKTexts::localized("YES"), orvo::AlertAction::Style::destructive,
                [weakSelf](orvo::AlertController&) {
                    if (auto self = std::static_pointer_cast<MQVKPreferencesViewController>(
                            weakSelf.lock())) {
                        self->resetWarnings();
                    }
                }},
               {QVKTexts::localized("NO"), orvo::AlertAction::Style::standard, nullptr}});
}

// A key that cannot be removed is logged and the others are still tried.
void MQVKPreferencesViewController::resetWarnings() {
    const auto defaults = orvo::UserDefaults::standard();
    for (const char* key :
         {"QVKSuppressPrivacyNotice", "SuppressPrivacyNoticeUser", "AgreedLegalVersion"}) {
        // each removal is written at once
        if (orvo::Status removed = defaults->remove(key); !removed.ok()) {
            QVK_LOG_ERROR("Could not remove %@: %@", key, removed.error());
        }
    }
    // The colour comes from the defaults read afresh, so the row keeps its tint if a removal
    // failed and a value remains.
    colourResetRow();
}

void MQVKPreferencesViewController::colourResetRow() {
    resetCell_->textLabel()->setTextColor(isWarningsOn() ? MQVKConstants::tintColor() : kGrayColor);
}

// Takes text keys, not finished texts, for title and message; the action titles must already be
// localized. Buttons are added in the order given.
void MQVKPreferencesViewController::showAlert(const std::string& titleKey,
                                              const std::string& messageKey,
                                              std::vector<orvo::AlertAction> actions) {
    auto alert = std::make_shared<orvo::AlertController>(QVKTexts::localized(titleKey),
                                                         QVKTexts::localized(messageKey));
    for (auto& action : actions) {
        (void)alert->addAction(std::move(action));
    }
    if (auto shown = present(alert, true); !shown) {
        QVK_LOG_ERROR("The alert %@ was not shown: %@", titleKey, shown.error());
    }
}
