// MQVKDetailViewController: base of every screen of the detail pane; holds the mailbox item it
// shows (a form response, an announcement or a survey), set before its view loads.
// Main queue.
#pragma once

#include <memory>

#include "model/mailboxes/QVKDetailMailboxContent.h"
#include "platform/ui/ViewController.h"

class MQVKDetailViewController : public orvo::ViewController {
public:
    const std::shared_ptr<QVKDetailMailboxContent>& detailItem() const { return detailItem_; }
    void setDetailItem(std::shared_ptr<QVKDetailMailboxContent> item) {
        detailItem_ = std::move(item);
    }

private:
    std::shared_ptr<QVKDetailMailboxContent> detailItem_;
};
