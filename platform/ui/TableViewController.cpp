/*
 * Runs a screen whose view is a table, with the controller as its data source and delegate.
 * Editing changes go through setEditing(), which keeps the controller's flag, the table and the
 * edit button in step; the button's action calls it too.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace orvo {

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::main().applicationFrame(), style_);
    table->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    auto self = shared_from_this();
    // The pointer shares the controller's ownership but points at its data source base. The table
    // keeps it weakly, so the two do not hold each other alive.
    table->setDataSource(std::shared_ptr<TableViewDataSource>(self, this));
    table->setDelegate(std::shared_ptr<TableViewDelegate>(self, this));
    setView(table);
}

std::shared_ptr<TableView> TableViewController::tableView() {
    // The cast is unchecked: a subclass that sets another kind of view breaks it.
    return std::static_pointer_cast<TableView>(view());
}

void TableViewController::setEditing(bool editing, bool animated) {
    editing_ = editing;
    tableView()->setEditing(editing, animated);
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? u"Done" : u"Edit");
        editButtonItem_->setStyle(editing ? BarButtonItem::Style::done
                                          : BarButtonItem::Style::bordered);
    }
}

const std::shared_ptr<BarButtonItem>& TableViewController::editButtonItem() {
    if (!editButtonItem_) {
        editButtonItem_ = BarButtonItem::makeSystem(BarButtonItem::SystemItem::edit);
        editButtonItem_->setTitle(editing_ ? u"Done" : u"Edit");
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The controller owns the button, so a strong capture would form a cycle.
        editButtonItem_->setTargetAction(this, "editButtonTapped", [weak](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<TableViewController>(weak.lock())) {
                self->setEditing(!self->isEditing(), true);
            }
        });
    }
    return editButtonItem_;
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!clearsSelection_) {
        return;
    }
    auto table = tableView();
    // Walks a copy, because selectedRows() refers to the table's own set, which deselecting
    // changes.
    for (const auto& path : std::set<IndexPath>(table->selectedRows())) {
        table->deselectRow(path, animated);
    }
}

}  // namespace orvo
