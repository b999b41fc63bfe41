// QVKEmptyViewController: the empty detail pane shown while nothing is selected. Main queue.
#pragma once

#include "app/MQVKDetailViewController.h"

class QVKEmptyViewController : public MQVKDetailViewController {};
