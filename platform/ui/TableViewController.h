// orvo::TableViewController: a controller whose view is a table view that it fills and hears:
// it is the table's data source and delegate (override the questions it should answer; the base
// shows no rows). When `clearsSelectionOnViewWillAppear` is on (the default) the selected rows
// are deselected, animated, each time the view is about to appear.
//
// Editing: setEditing() switches the controller and its table; editButtonItem() is the system's
// edit item bound to it, titled "Edit" and, while editing, "Done" (done style). Subclasses that
// extend setEditing() call the base first.
//
// The controller must be held by a std::shared_ptr before its view is first asked for (the
// table holds it weakly). Threads: main thread only.
#pragma once

#include <memory>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace orvo {

class TableViewController : public ViewController,
                            public TableViewDataSource,
                            public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::plain) : style_(style) {}

    std::shared_ptr<TableView> tableView();
    TableViewStyle tableViewStyle() const { return style_; }
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    const std::shared_ptr<BarButtonItem>& editButtonItem();

    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return nullptr; }

    void viewWillAppear(bool animated) override;

protected:
    void loadView() override;

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
    bool editing_ = false;
    std::shared_ptr<BarButtonItem> editButtonItem_;
};

}  // namespace orvo
