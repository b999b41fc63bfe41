// HXMSignInWidget: a self-contained account-and-password entry: a two-row grouped table, 320
// points wide, whose first row holds a label and the account field and whose second row a label
// and the password field. It keeps the fields' editing model (HXMSignInEditingModel), refuses a
// password longer than kMaxPasswordLength UTF-16 units, moves the focus from the account field
// to the password field on the return key and hands sign-in to its delegate (the dialog).
//
// widget() makes the variant of the running system: HXMSignInWidget_Modern on a modern system
// (the library's system information says so), else HXMSignInWidget_Legacy. Elements are built on
// first use; accountField() and passwordField() build their row. Texts are looked up through
// HXMBaseLocale::localizedString.
//
// Ownership: held by std::shared_ptr; it is the data source and delegate of its table and the
// delegate of both fields (all held weakly by them); its own delegate is held weakly.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "sso/signin/HXMSignInEditingModel.h"
#include "sso/signin/HXMSignInWidgetDelegate.h"

inline constexpr std::int64_t kHXMAccountTextFieldTag = 128;
inline constexpr std::int64_t kHXMPasswordTextFieldTag = 129;
inline constexpr std::int64_t kHXMPasswordLabelTag = 130;
inline constexpr std::uint64_t kMaxPasswordLength = 32;

// The account field's placeholder: a sample account name, looked up like every other text.
inline constexpr const char* kHXMPlaceholderAccountName = "jane.doe";

class HXMSignInWidget : public orvo::TableViewDataSource,
                        public orvo::TableViewDelegate,
                        public orvo::TextFieldDelegate,
                        public orvo::AlertViewDelegate,
                        public std::enable_shared_from_this<HXMSignInWidget> {
public:
    // The production realm's password-recovery host, named by the recovery question.

    static std::shared_ptr<HXMSignInWidget> widget();
    static std::shared_ptr<HXMSignInWidget> widgetForModernSystem(bool modern);

    HXMSignInWidget(const HXMSignInWidget&) = delete;
    HXMSignInWidget& operator=(const HXMSignInWidget&) = delete;
    ~HXMSignInWidget() override;

    std::shared_ptr<HXMSignInWidgetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<HXMSignInWidgetDelegate>& d) { delegate_ = d; }

    const std::shared_ptr<orvo::TableView>& table();
    const std::shared_ptr<orvo::TableViewCell>& accountEditCell();
    const std::shared_ptr<orvo::TableViewCell>& passwordEditCell();
    const std::shared_ptr<orvo::TextField>& accountField();
    const std::shared_ptr<orvo::TextField>& passwordField();
    const std::shared_ptr<orvo::Label>& accountLabel();

    orvo::Point position() { return table()->frame().origin; }
    void setPosition(orvo::Point position);

    void disableControls(bool disable);
    void checkTextFields();
    void onSignIn();
    void onRecallo();

    HXMSignInEditingModel& editingModel() { return model_; }
    void forgetPasswordHistory() { model_.forgetPasswordHistory(); }
    void undoManagerDidUndo();
    void undoManagerDidRedo();

    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override { return 2; }
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView&,
                                                    orvo::IndexPath indexPath) override;
    std::optional<orvo::IndexPath> willSelectRow(orvo::TableView&, orvo::IndexPath) override {
        return std::nullopt;
    }

    void textFieldDidBeginEditing(orvo::TextField& field) override;
    bool textFieldShouldChangeCharacters(orvo::TextField& field, orvo::TextRange range,
                                         std::u16string_view replacement) override;
    bool textFieldShouldClear(orvo::TextField& field) override;
    bool textFieldShouldReturn(orvo::TextField& field) override;

    void alertViewClickedButton(orvo::AlertView&, std::int64_t buttonIndex) override;

protected:
    HXMSignInWidget() = default;

    // The variant's look, applied as the elements are built.
    virtual void styleTable(orvo::TableView&) {}
    virtual void styleAccountLabel(orvo::Label&) {}
    virtual void styleCell(orvo::TableViewCell&) {}

private:
    static std::shared_ptr<HXMSignInWidget> registered(std::shared_ptr<HXMSignInWidget> widget);
    std::shared_ptr<orvo::TableViewCell> makeCell(const char* reuseIdentifier);
    std::shared_ptr<orvo::Label> makePasswordLabel();
    std::shared_ptr<orvo::TextField> makeField(std::int64_t tag);

    std::weak_ptr<HXMSignInWidgetDelegate> delegate_;
    std::shared_ptr<orvo::TableView> table_;
    std::shared_ptr<orvo::TableViewCell> accountEditCell_;
    std::shared_ptr<orvo::TableViewCell> passwordEditCell_;
    std::shared_ptr<orvo::TextField> accountField_;
    std::shared_ptr<orvo::TextField> passwordField_;
    std::shared_ptr<orvo::Label> accountLabel_;
    HXMSignInEditingModel model_;
    orvo::ObserverToken undoObserver_;
    orvo::ObserverToken redoObserver_;
};
