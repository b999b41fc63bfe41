// QVKBugFormTableViewController: the bug-form editor, opened on a bug form (a new response) or a
// form response (a draft or a survey to continue). Its sections and rows arrive with the editor
// itself; here it holds what it was opened with. Main queue.
#pragma once

#include <memory>

#include "model/QVKBugForm.h"
#include "model/QVKFormResponse.h"
#include "platform/ui/ViewController.h"

class QVKBugFormTableViewController : public orvo::ViewController {
public:
    const std::shared_ptr<QVKBugForm>& seedBugForm() const { return seedBugForm_; }
    void setSeedBugForm(std::shared_ptr<QVKBugForm> bugForm) { seedBugForm_ = std::move(bugForm); }
    const std::shared_ptr<QVKFormResponse>& seedFormResponse() const { return seedFormResponse_; }
    void setSeedFormResponse(std::shared_ptr<QVKFormResponse> response) {
        seedFormResponse_ = std::move(response);
    }

private:
    std::shared_ptr<QVKBugForm> seedBugForm_;
    std::shared_ptr<QVKFormResponse> seedFormResponse_;
};
