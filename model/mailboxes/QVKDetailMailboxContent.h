// QVKDetailMailboxContent: a mailbox item that the detail pane can show: the HTML (or text) its
// web view renders (nothing when the item shows no page), the form the pane can open and the
// response it can show or continue, each null when the item has none. Every such item is also
// a QVKMailboxContent. Read on the item's context queue when it is a store object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/mailboxes/QVKMailboxContent.h"

class QVKBugForm;
class QVKFormResponse;

class QVKDetailMailboxContent : public QVKMailboxContent {
public:
    virtual std::optional<std::string> htmlToRender() = 0;
    virtual std::shared_ptr<QVKBugForm> detailItemBugForm() = 0;
    virtual std::shared_ptr<QVKFormResponse> detailItemFormResponse() = 0;

protected:
    QVKDetailMailboxContent() = default;
};
