// orvo::TextView: a scrolling view of several lines of text that a person edits while it is first
// responder, with its delegate's questions and reports (TextViewDelegate below), a caret (an empty
// selected range) and a text-container inset around the text.
//
// setText() is the program's change: no question, no notification, the caret goes to the end.
// The person's changes (userReplace() and userSelect(), called by the drivers of
// TextViewDrivers.h) come only while editing: the delegate may refuse a replacement; an allowed
// one replaces the range, puts the caret after the inserted text, posts kTextDidChangeNotification
// (object: the view) on the process-wide centre and then tells the delegate of the change and of
// the new selection. Editing begins when the view becomes first responder (only an editable view
// can) and ends when it resigns, each posted and told.
//
// Measuring: the text wraps to the view's width less the inset (TextLayout.h). sizeThatFits()
// answers the height that the whole text needs for a width; caretRect() the caret's rectangle in
// the view's own coordinates. The view does not set its content size itself; whoever lays it out
// does (ScrollView.h), and observers of the content size hear of it.
//
// Threads: main thread only. The delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace orvo {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool shouldChangeText(TextView&, TextRange /*range*/, std::u16string_view /*text*/) {
        return true;
    }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView {
public:
    static constexpr const char* kTextDidBeginEditingNotification =
        "TextViewTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "TextViewTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification =
        "TextViewTextDidEndEditingNotification";

    explicit TextView(Rect frame = {}) : ScrollView(frame) {}

    const std::u16string& text() const { return text_; }
    void setText(std::u16string text);
    TextRange selectedRange() const { return selection_; }
    // Clamped to the text.
    void setSelectedRange(TextRange range);

    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(EdgeInsets inset) { inset_ = inset; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool showsVerticalScrollIndicator() const { return verticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { verticalIndicator_ = shows; }

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextViewDelegate>& delegate) { delegate_ = delegate; }

    // The size that shows the whole text at `size.width`: that width, and the inset's top and
    // bottom around the wrapped lines (one line for an empty text).
    Size sizeThatFits(Size size) const;
    // Where the caret stands before the code unit `position`, in this view's coordinates.
    Rect caretRect(std::size_t position) const;

    bool isEditing() const { return editing_; }
    // A person's edit of `range`; false when the view is not being edited, the range lies outside
    // the text or the delegate refuses.
    bool userReplace(TextRange range, std::u16string_view replacement);
    // A person moving the caret or the selection; false when not editing or outside the text.
    bool userSelect(TextRange range);

    bool canBecomeFirstResponder() const override { return editable_; }
    std::string className() const override { return "TextView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    double wrapWidth(double width) const { return width - inset_.left - inset_.right; }
    void post(const char* name);

    std::u16string text_;
    TextRange selection_;
    Font font_ = Font::systemFont(Font::kLabelFontSize);
    Color textColor_ = kBlackColor;
    EdgeInsets inset_{8, 0, 8, 0};
    bool editable_ = true;
    bool verticalIndicator_ = true;
    bool editing_ = false;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace orvo
