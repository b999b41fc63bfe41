// QVKFileAttachmentView: one file line of a summary's file group: the icon of the file's kind
// (or of the requirement when no file meets it) at the height of the text, 8 points, then the
// name. The icon keeps its image's aspect ratio; a missing or zero-sized image leaves the icon
// empty and zero wide, drawing nothing. Built completely when made; never changes.
//
// Threads: main queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/entities/QVKFileRequirement.h"
#include "platform/core/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class QVKFileAttachmentView : public orvo::View {
public:
    static std::shared_ptr<QVKFileAttachmentView> initWithFileName(
        const std::optional<std::string>& fileName,
        const std::shared_ptr<QVKFileRequirement>& requirement, const orvo::Font& font,
        const orvo::Color& textColor);

    const std::shared_ptr<orvo::Label>& answerLabel() const { return answerLabel_; }
    const std::shared_ptr<orvo::ImageView>& icon() const { return icon_; }
    // The name of the image asset shown, or nothing.
    const std::optional<std::string>& iconName() const { return iconName_; }

    std::string className() const override { return "QVKFileAttachmentView"; }

private:
    void initializeWithFileName(const std::optional<std::string>& fileName,
                                const std::shared_ptr<QVKFileRequirement>& requirement,
                                const orvo::Font& font, const orvo::Color& textColor);
    void addIconSizeConstraints(double fontPointSize);

    std::shared_ptr<orvo::Label> answerLabel_;
    std::shared_ptr<orvo::ImageView> icon_;
    std::optional<std::string> iconName_;
};
