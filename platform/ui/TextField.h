// orvo::TextField: a one-line text input, a control whose text is edited by a person while it is
// first responder, with its delegate's questions (TextFieldDelegate.h), a caret (an empty
// selected range) and a clear button.
//
// Texts are UTF-16 and kept in a WipedText, so that a password leaves no copy behind when it is
// replaced or the field goes away. setText() is the program's change: no question, no
// notification, the caret goes to the end. The person's changes (userReplace(), userClear(),
// userReturn(), called by the test drivers of TestDrivers.h) ask the delegate first; an allowed
// change replaces the range, puts the caret after the inserted text, sends kEditingChanged and
// posts kTextDidChangeNotification (object: the field) on the process-wide centre. Editing
// begins when the field becomes first responder (the delegate may refuse) and ends when it
// resigns; kTextDidBeginEditingNotification and kTextDidEndEditingNotification are posted then.
//
// The settings (keyboard, return key, capitalisation, correction, border, clear button) are the
// platform's codes; the field keeps them for whoever reads them.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/WipedText.h"

namespace orvo {

enum ReturnKeyType : std::int64_t {
    kReturnKeyDefault = 0,
    kReturnKeyGo = 1,
    kReturnKeyJoin = 3,
    kReturnKeyNext = 4,
    kReturnKeySearch = 6,
    kReturnKeySend = 7,
    kReturnKeyDone = 9,
};

enum class KeyboardType { standard = 0, asciiCapable = 1, url = 3, numberPad = 4, email = 7 };
enum class Autocapitalization { none = 0, words = 1, sentences = 2, all = 3 };
enum class Autocorrection { standard = 0, no = 1, yes = 2 };
enum class ClearButtonMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };
enum class BorderStyle { none = 0, line = 1, bezel = 2, roundedRect = 3 };
enum class KeyboardAppearance { standard = 0, dark = 1, light = 2, alert = 1 };

class TextField : public Control {
public:
    static constexpr const char* kTextDidBeginEditingNotification =
        "TextFieldTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "TextFieldTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification =
        "TextFieldTextDidEndEditingNotification";

    explicit TextField(Rect frame = {}) : Control(frame) {}

    std::u16string_view text() const { return text_.view(); }
    void setText(std::u16string_view text);
    TextRange selectedRange() const { return selection_; }
    // Clamped to the text.
    void setSelectedRange(TextRange range);

    const std::u16string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::u16string placeholder) { placeholder_ = std::move(placeholder); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    const std::shared_ptr<Image>& background() const { return background_; }
    void setBackground(std::shared_ptr<Image> image) { background_ = std::move(image); }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style) { borderStyle_ = style; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    std::int64_t returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(std::int64_t type) { returnKeyType_ = type; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    Autocapitalization autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(Autocapitalization type) { autocapitalization_ = type; }
    Autocorrection autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(Autocorrection type) { autocorrection_ = type; }
    ClearButtonMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(ClearButtonMode mode) { clearButtonMode_ = mode; }
    KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKey_; }
    void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKey_ = enables; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UndoManager>& undoManager();

    // Where the parts of the field go for the given bounds; subclasses may move them. The clear
    // button is a 19-point square 8 points from the right, centred vertically; the text fills the
    // rest with a 2-point margin.
    virtual Rect clearButtonRectForBounds(Rect bounds) const;
    virtual Rect textRectForBounds(Rect bounds) const;
    virtual Rect editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }

    bool isEditing() const { return editing_; }
    bool isClearButtonShown() const;

    // A person's edits; false when the field is not being edited or the delegate refuses.
    bool userReplace(TextRange range, std::u16string_view replacement);
    bool userClear();
    // The return key: the delegate's answer (true without a delegate).
    bool userReturn();

    bool canBecomeFirstResponder() const override;
    std::string className() const override { return "TextField"; }
    void describeFacts(std::vector<std::string>& facts) const override;

protected:
    bool willBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void textChangedByPerson();
    void post(const char* name);

    WipedText text_;
    TextRange selection_;
    std::u16string placeholder_;
    Font font_ = Font::systemFont(Font::kLabelFontSize);
    Color textColor_ = kBlackColor;
    TextAlignment alignment_ = TextAlignment::left;
    std::shared_ptr<Image> background_;
    BorderStyle borderStyle_ = BorderStyle::none;
    bool secure_ = false;
    std::int64_t returnKeyType_ = kReturnKeyDefault;
    KeyboardType keyboardType_ = KeyboardType::standard;
    Autocapitalization autocapitalization_ = Autocapitalization::sentences;
    Autocorrection autocorrection_ = Autocorrection::standard;
    ClearButtonMode clearButtonMode_ = ClearButtonMode::never;
    KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::standard;
    bool opaque_ = true;
    bool enablesReturnKey_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::shared_ptr<UndoManager> undoManager_;
    bool editing_ = false;
};

}  // namespace orvo
