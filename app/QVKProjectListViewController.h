// QVKProjectListViewController: the master pane's root, the participant's projects. Its list
// and mailboxes arrive with the project list itself; here it is the screen the split view's
// collapse rule looks for. Main queue.
#pragma once

#include "platform/ui/ViewController.h"

class QVKProjectListViewController : public orvo::ViewController {};
