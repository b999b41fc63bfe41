// HXMSignInWidget_Modern: the sign-in widget on a modern system: the account label, both fields
// and the password label in the system font at the standard label size, the separator inset 8
// points on the left, and the table 10 points taller (122). Threads: main thread only.
#pragma once

#include "sso/signin/HXMSignInWidget.h"

class HXMSignInWidget_Modern : public HXMSignInWidget {
protected:
    void styleTable(orvo::TableView& table) override;
    void styleAccountLabel(orvo::Label& label) override;
    void styleCell(orvo::TableViewCell& cell) override;
};
