/*
 * Keeps the sign-in texts apart from the fields that show them. shouldChange() and cleared() write
 * an edit to the model while the field is still asking about it, so the model has the new text
 * before the field does; resynchronise() pushes it the other way when a field has drifted.
 * beginEditing() takes a snapshot of a field's text, and undo() and redo() then move text between
 * that field and the two history buffers. A field that is not the account field counts as the
 * password field, also when the account pointer is null.
 */
#include "sso/signin/HXMSignInEditingModel.h"

namespace {

bool sameText(std::u16string_view a, std::u16string_view b) {
    return a == b;  // an absent text reads as the empty one
}

void resynchroniseField(orvo::TextField* field, std::u16string_view model, std::uint64_t caret) {
    if (!field || sameText(field->text(), model)) {
        return;
    }
    field->setText(model);
    // A stored offset beyond the text is ignored: for a text of 3 units, 3 puts the caret at the
    // end and 4 sets no selection.
    if (model.size() >= caret) {
        field->setSelectedRange({caret, 0});
    }
}

}  // namespace

void HXMSignInEditingModel::beginEditing(const orvo::TextField* accountField,
                                         orvo::TextField& field) {
    undoRedoField = accountField && &field == accountField ? kAccountField : kPasswordField;
    textFieldValueBeforeEditing = field.text();
    textFieldValueAfterEditing.clear();
    hasValueAfterEditing = false;
    field.undoManager()->setLevelsOfUndo(1);
}

bool HXMSignInEditingModel::shouldChange(const orvo::TextField* accountField,
                                         orvo::TextField& field, orvo::TextRange range,
                                         std::u16string_view replacement,
                                         std::optional<std::size_t> passwordLimit) {
    bool isAccount = accountField && &field == accountField;
    std::size_t length = field.text().size();
    if (range.end() > length) {
        return false;
    }
    // The limit applies to the length after the edit: 10 units with 3 replaced by 5 make 12, so a
    // limit of 12 accepts this and 11 refuses it. A refusal leaves the model's text and caret
    // untouched.
    std::size_t newLength = length - range.length + replacement.size();
    if (!isAccount && passwordLimit && newLength > *passwordLimit) {
        return false;
    }
    // The edited text may be a password, so it is assembled in a wiped buffer rather than an
    // ordinary string.
    orvo::WipedText next(field.text());
    next.replace(range.location, range.length, replacement);
    storeModelText(accountField, field, next.view());
    std::uint64_t caret = range.location + replacement.size();
    (isAccount ? accountNameFieldCursorPosition : passwordFieldCursorPosition) = caret;
    return true;
}

void HXMSignInEditingModel::cleared(const orvo::TextField* accountField, orvo::TextField& field) {
    storeModelText(accountField, field, u"");
    bool isAccount = accountField && &field == accountField;
    (isAccount ? accountNameFieldCursorPosition : passwordFieldCursorPosition) = 0;
}

void HXMSignInEditingModel::resynchronise(orvo::TextField* accountField,
                                          orvo::TextField* passwordField) const {
    resynchroniseField(accountField, accountNameText, accountNameFieldCursorPosition);
    resynchroniseField(passwordField, passwordText.view(), passwordFieldCursorPosition);
}

void HXMSignInEditingModel::undo(orvo::TextField* accountField, orvo::TextField* passwordField) {
    orvo::TextField* field = undoTarget(accountField, passwordField);
    if (!field || sameText(field->text(), textFieldValueBeforeEditing.view())) {
        return;
    }
    // With "ab" before editing and "abcd" in the field, undo keeps "abcd" for redo and shows "ab";
    // redo then takes "ab" back as the undo value, so the two can alternate.
    textFieldValueAfterEditing = field->text();
    hasValueAfterEditing = true;
    storeModelText(accountField, *field, textFieldValueBeforeEditing.view());
    field->setText(textFieldValueBeforeEditing.view());
}

void HXMSignInEditingModel::redo(orvo::TextField* accountField, orvo::TextField* passwordField) {
    orvo::TextField* field = undoTarget(accountField, passwordField);
    if (!field || !hasValueAfterEditing ||
        sameText(field->text(), textFieldValueAfterEditing.view())) {
        return;
    }
    textFieldValueBeforeEditing = field->text();
    storeModelText(accountField, *field, textFieldValueAfterEditing.view());
    field->setText(textFieldValueAfterEditing.view());
}

void HXMSignInEditingModel::clearTexts() {
    accountNameText.clear();
    passwordText.clear();
    textFieldValueBeforeEditing.clear();
    textFieldValueAfterEditing.clear();
}

void HXMSignInEditingModel::forgetPasswordHistory() {
    // An account history is kept. For a password, kNoField makes undoTarget() return null, so undo
    // and redo do nothing until a field begins editing again.
    if (undoRedoField == kPasswordField) {
        textFieldValueBeforeEditing.clear();
        textFieldValueAfterEditing.clear();
        hasValueAfterEditing = false;
        undoRedoField = kNoField;
    }
}

orvo::TextField* HXMSignInEditingModel::undoTarget(orvo::TextField* accountField,
                                                   orvo::TextField* passwordField) const {
    switch (undoRedoField) {
        case kAccountField:
            return accountField;
        case kPasswordField:
            return passwordField;
        default:
            return nullptr;
    }
}

void HXMSignInEditingModel::storeModelText(const orvo::TextField* accountField,
                                           const orvo::TextField& field, std::u16string_view text) {
    if (accountField && &field == accountField) {
        accountNameText = std::u16string(text);
    } else {
        passwordText = text;
    }
}
