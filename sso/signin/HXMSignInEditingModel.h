// HXMSignInEditingModel: the editing model of a pair of sign-in fields (account and password):
// each field's text as the user's edits made it, the caret offset after the last edit, and one
// level of undo and redo on the field being edited. Redo acts only after an undo of the same
// editing: with nothing undone it keeps the field as it is.
//
// The model keeps the password, and any text of the undo history, in WipedText buffers, so that
// nothing of a password stays in memory once it is replaced or the model goes away. Beginning
// to edit a field forgets the redo value of the field edited before, so redo never moves one
// field's text into another; forgetPasswordHistory() drops an undo history that holds password
// text (the dialogs call it after a sign-in).
//
// Texts match when they are equal, the empty text standing for an absent one. Lengths and
// offsets count UTF-16 code units. The fields are passed in; either may be absent.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/WipedText.h"

class HXMSignInEditingModel {
public:
    enum UndoRedoField : std::int64_t { kNoField = 0, kAccountField = 1, kPasswordField = 2 };

    std::u16string accountNameText;
    orvo::WipedText passwordText;
    std::uint64_t accountNameFieldCursorPosition = 0;
    std::uint64_t passwordFieldCursorPosition = 0;
    orvo::WipedText textFieldValueBeforeEditing;
    orvo::WipedText textFieldValueAfterEditing;
    std::int64_t undoRedoField = kNoField;
    // Whether an undo since editing began left a redo value (an empty one is a value too).
    bool hasValueAfterEditing = false;

    // `field` begins editing: it becomes the undo field, its text the undo value, and its undo
    // manager keeps one level.
    void beginEditing(const orvo::TextField* accountField, orvo::TextField& field);
    // Whether the change of `range` to `replacement` may happen; a password that would grow
    // beyond `passwordLimit` units is refused. An allowed change updates the field's model text
    // and caret offset.
    bool shouldChange(const orvo::TextField* accountField, orvo::TextField& field,
                      orvo::TextRange range, std::u16string_view replacement,
                      std::optional<std::size_t> passwordLimit);
    // The clear button: the field's model text becomes empty and its caret 0.
    void cleared(const orvo::TextField* accountField, orvo::TextField& field);
    // Puts the model texts back into fields that differ from them, with the caret at the stored
    // offset when it lies within the text.
    void resynchronise(orvo::TextField* accountField, orvo::TextField* passwordField) const;
    void undo(orvo::TextField* accountField, orvo::TextField* passwordField);
    void redo(orvo::TextField* accountField, orvo::TextField* passwordField);
    // Empties the four editing strings.
    void clearTexts();
    void forgetPasswordHistory();

private:
    orvo::TextField* undoTarget(orvo::TextField* accountField,
                                orvo::TextField* passwordField) const;
    void storeModelText(const orvo::TextField* accountField, const orvo::TextField& field,
                        std::u16string_view text);
};
