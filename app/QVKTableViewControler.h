// QVKTableViewControler: the base of the project list and the mailbox lists: a table-view screen
// that reloads itself through reloadView() whenever the participant picks another text size, from
// the moment its view has loaded until it goes away. reloadView() must be overridden; the base's
// is a programming fault. Main queue.
#pragma once

#include "platform/notify/ObserverToken.h"
#include "platform/ui/TableViewController.h"

class QVKTableViewControler : public orvo::TableViewController {
public:
    explicit QVKTableViewControler(orvo::TableViewStyle style = orvo::TableViewStyle::plain)
        : orvo::TableViewController(style) {}

    virtual void reloadView();

protected:
    void viewDidLoad() override;

private:
    orvo::ObserverToken textSizeObserver_;
};
