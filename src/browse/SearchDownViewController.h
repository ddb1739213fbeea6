// The list laid over the search results: suggestions while typing, the search history while the
// field is empty. Choosing an entry puts it into the history and hands it to `onCompletion`.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"

class SearchDownViewController : public platform::ui::TableViewController {
  public:
    std::string className() const override { return "SearchDownViewController"; }
    using Completion = std::function<void(const std::string& text, int row)>;

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;

    const std::vector<std::string>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::string> entries) { dataArray_ = std::move(entries); }
    const Completion& onCompletion() const { return onCompletion_; }
    void setOnCompletion(Completion c) { onCompletion_ = std::move(c); }

  private:
    std::vector<std::string> dataArray_;
    Completion onCompletion_;
};
