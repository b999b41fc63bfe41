// QVKInboxItemsViewController: one mailbox's items in the master pane. Its list arrives with the
// mailbox lists; here it is the screen the split view's expand rule looks for, holding the
// mailbox and the project the project list hands it. Main queue.
#pragma once

#include <memory>

#include "model/QVKInbox.h"
#include "model/QVKProject.h"
#include "platform/ui/ViewController.h"

class QVKInboxItemsViewController : public orvo::ViewController {
public:
    const std::shared_ptr<QVKInbox>& inbox() const { return inbox_; }
    void setInbox(std::shared_ptr<QVKInbox> inbox) { inbox_ = std::move(inbox); }
    const std::shared_ptr<QVKProject>& project() const { return project_; }
    void setProject(std::shared_ptr<QVKProject> project) { project_ = std::move(project); }

private:
    std::shared_ptr<QVKInbox> inbox_;
    std::shared_ptr<QVKProject> project_;
};
