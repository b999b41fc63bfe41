// QVKBugFormChildViewController: the base of the bug-form editor's child editors (the text answer
// editor and the choice picker): a table screen that reports answer changes to the editor
// through its delegate, held weakly. Main queue.
#pragma once

#include <memory>

#include "app/QVKBugFormChildViewControllerDelegate.h"
#include "platform/ui/TableViewController.h"

class QVKBugFormChildViewController : public orvo::TableViewController {
public:
    using orvo::TableViewController::TableViewController;

    std::shared_ptr<QVKBugFormChildViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<QVKBugFormChildViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

protected:
    // Back to the editor: the navigation stack this screen was pushed on (the editor's) pops it;
    // a screen at the root of its stack is shown modally, and that stack is dismissed.
    void returnToEditor();

private:
    std::weak_ptr<QVKBugFormChildViewControllerDelegate> delegate_;
};
