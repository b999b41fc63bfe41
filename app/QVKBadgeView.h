// QVKBadgeView: the login screen's environment badge, a view with rounded corners. Main queue.
#pragma once

#include "platform/ui/View.h"

class QVKBadgeView : public orvo::View {
public:
    using View::View;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    std::string className() const override { return "QVKBadgeView"; }

private:
    double cornerRadius_ = 0;
};
