// QVKAttachmentCollectorDelegate: what the attachment collector asks of the bug-form editor
// that shows its rows.
//
// reloadParent() is called on the main queue after a screenshot or video row was added and after
// such a row's file was in place; the editor reloads its whole table. It cannot fail. The
// collector holds its delegate weakly.
#pragma once

class QVKAttachmentCollectorDelegate {
public:
    virtual ~QVKAttachmentCollectorDelegate() = default;

    virtual void reloadParent() = 0;
};
