// QVKInboxItemsViewController: one mailbox's items in the master pane. Its list arrives with the
// mailbox lists; here it is the screen the split view's expand rule looks for. Main queue.
#pragma once

#include "platform/ui/ViewController.h"

class QVKInboxItemsViewController : public orvo::ViewController {};
