// QVKBugFormChildViewControllerDelegate: how the screens above the bug-form editor (the text
// answer editor, the choice picker, the attachment rows' gather) tell it that an answer or the
// attached files changed. The editor adopts it; the child screens hold it weakly. Main queue.
#pragma once

#include <memory>

class QVKQuestion;

class QVKBugFormChildViewControllerDelegate {
public:
    virtual ~QVKBugFormChildViewControllerDelegate() = default;

    virtual void answerDidChangeForQuestion(const std::shared_ptr<QVKQuestion>& question) = 0;
    virtual void attachedFilesDidChange() = 0;
};
