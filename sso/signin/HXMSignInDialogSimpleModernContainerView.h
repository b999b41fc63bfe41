// HXMSignInDialogSimpleModernContainerView: the view that holds the modern simple dialog's two
// buttons; it asks for constraint-based layout. Threads: main thread only.
#pragma once

#include "platform/ui/View.h"

class HXMSignInDialogSimpleModernContainerView : public orvo::View {
public:
    using orvo::View::View;
    bool requiresConstraintBasedLayout() const override { return true; }
};
