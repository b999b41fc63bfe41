// QVKEmptyViewController: the empty detail pane shown while nothing is selected. Main queue.
#pragma once

#include "platform/ui/ViewController.h"

class QVKEmptyViewController : public orvo::ViewController {};
