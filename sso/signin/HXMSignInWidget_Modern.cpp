/*
 * Restyles the sign-in table and gives its label, fields and password label one shared font.
 */
#include "sso/signin/HXMSignInWidget_Modern.h"

namespace {

const orvo::Font kModernFont = orvo::Font::systemFont(orvo::Font::kLabelFontSize);
constexpr double kExtraHeight = 10;

}  // namespace

void HXMSignInWidget_Modern::styleTable(orvo::TableView& table) {
    table.setSeparatorInset({0, 8, 0, 0});
    orvo::Rect frame = table.frame();
    // Adds to the height it finds, so it must run once per table: 112 becomes 122.
    frame.size.height += kExtraHeight;
    table.setFrame(frame);
}

void HXMSignInWidget_Modern::styleAccountLabel(orvo::Label& label) {
    label.setFont(kModernFont);
}

void HXMSignInWidget_Modern::styleCell(orvo::TableViewCell& cell) {
    // Each row holds only some of these views; a tag not found casts to null and is skipped.
    for (std::int64_t tag : {kHXMAccountTextFieldTag, kHXMPasswordTextFieldTag}) {
        if (auto field = std::dynamic_pointer_cast<orvo::TextField>(cell.viewWithTag(tag))) {
            field->setFont(kModernFont);
        }
    }
    if (auto label =
            std::dynamic_pointer_cast<orvo::Label>(cell.viewWithTag(kHXMPasswordLabelTag))) {
        label->setFont(kModernFont);
    }
}
