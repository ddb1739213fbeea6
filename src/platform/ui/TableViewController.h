// A screen whose view is a table, with the screen as the table's data source and delegate. The
// table loads its rows the first time the screen appears, and a selection left over from the last
// visit is cleared when it comes back.
#pragma once
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}
    std::string className() const override { return "TableViewController"; }

    // The screen's view (made on first use).
    std::shared_ptr<TableView> tableView();
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelection_ = on; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // No rows until a subclass says otherwise.
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) override {
        return nullptr;
    }

  private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
    bool loaded_ = false;
};

} // namespace platform::ui
