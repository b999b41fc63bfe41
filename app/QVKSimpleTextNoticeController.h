// QVKSimpleTextNoticeController: the small screen of a blocking notice: a title and a subtitle,
// two multi-line labels whose texts are the localised keys the layout gives ("title",
// "subtitle"). After laying out, each label wraps at its laid-out width. Threads: main queue.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class QVKSimpleTextNoticeController : public orvo::ViewController {
public:
    explicit QVKSimpleTextNoticeController(const orvo::Dictionary& properties);

    std::shared_ptr<orvo::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<orvo::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    double preferredTitleWidth() const { return preferredTitleWidth_; }
    double preferredSubtitleWidth() const { return preferredSubtitleWidth_; }

    void viewDidLayoutSubviews();

protected:
    void viewDidLoad() override;
    // Adds a label for the key under the previous one; the label, held by the view.
    std::shared_ptr<orvo::Label> addLabel(const std::string& key, double top);

private:
    std::string titleKey_;
    std::string subtitleKey_;
    std::weak_ptr<orvo::Label> titleLabel_;
    std::weak_ptr<orvo::Label> subtitleLabel_;
    double preferredTitleWidth_ = 0;
    double preferredSubtitleWidth_ = 0;
};
