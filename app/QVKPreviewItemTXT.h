// QVKPreviewItemTXT: a file offered to the document preview as text, whatever its name says
// (crash reports and logs). Threads: any thread.
#pragma once

#include <string>

#include "platform/ui/PreviewItem.h"

class QVKPreviewItemTXT : public orvo::PreviewItem {
public:
    using orvo::PreviewItem::PreviewItem;

    std::string previewItemContentType() const override { return orvo::kTypeText; }
};
