/*
 * Registers one observer for text-size changes when the view loads and routes it to the virtual
 * reloadView(), so an override of viewDidLoad must call this one.
 */
#include "app/QVKTableViewControler.h"

#include "model/support/QVKProgrammingFault.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"

void QVKTableViewControler::reloadView() {
    QVKProgrammingFault("Subclasses must override reloadView");
}

void QVKTableViewControler::viewDidLoad() {
    orvo::TableViewController::viewDidLoad();
    // Held weakly, so the registration does not keep the screen alive.
    std::weak_ptr<orvo::ViewController> weak = weak_from_this();
    textSizeObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::kContentSizeCategoryDidChangeNotification, nullptr, orvo::Queue::main(),
        [weak](const orvo::Notification&) {
            if (auto self = std::static_pointer_cast<QVKTableViewControler>(weak.lock())) {
                self->reloadView();
            }
        });
}
