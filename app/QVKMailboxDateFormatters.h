// The dates of the mailbox rows: the short date style for the row, the long one for what
// assistive technology reads; neither shows the time. Both are made on first use with the
// locale then current and shared by every list. Main queue.
#pragma once

#include "platform/core/DateFormatter.h"

const orvo::DateFormatter& QVKMailboxShortDateFormatter();
const orvo::DateFormatter& QVKMailboxLongDateFormatter();
