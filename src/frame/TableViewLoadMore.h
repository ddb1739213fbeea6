// The load-more footer of a paged list: when the list is scrolled more than 10 points past its
// end, it shows a spinner in the table's footer and asks the load target for the next page, once,
// until endLoading().
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/TableView.h"

// What the load target does to load the next page. The target is held weakly: it runs only
// while the target lives.
class TableViewLoadMore {
  public:
    using Action = std::function<void()>;

    void scrolling(platform::ui::ScrollView& scrollView);
    void endLoading();
    // Appends `newData` to `rows` and inserts their rows at the end of section 0 of the table.
    template <class T> void addRows(std::vector<T>& rows, const std::vector<T>& newData) {
        auto paths = insertionPaths(static_cast<int>(rows.size()), static_cast<int>(newData.size()));
        if (!tableView_) {
            rows.insert(rows.end(), newData.begin(), newData.end());
            return;
        }
        tableView_->beginUpdates();
        rows.insert(rows.end(), newData.begin(), newData.end());
        tableView_->insertRowsAtIndexPaths(paths, platform::ui::TableViewRowAnimation::None);
        tableView_->endUpdates();
    }
    static std::vector<platform::ui::IndexPath> insertionPaths(int currentRows, int count);

    platform::ui::View& footerView();
    platform::ui::ActivityIndicatorView& activityView();

    const Action& loadMoreAction() const { return loadMoreAction_; }
    void setLoadMoreAction(Action a) { loadMoreAction_ = std::move(a); }
    std::shared_ptr<void> loadTarget() const { return loadTarget_.lock(); }
    void setLoadTarget(std::weak_ptr<void> t) { loadTarget_ = std::move(t); }
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<platform::ui::TableView> t) { tableView_ = std::move(t); }
    bool allowLoad() const { return allowLoad_; }
    void setAllowLoad(bool on) { allowLoad_ = on; }
    bool loading() const { return loading_; }

  private:
    std::shared_ptr<platform::ui::View> footerView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityView_;
    bool loading_ = false;
    bool allowLoad_ = false;
    std::weak_ptr<void> loadTarget_;
    Action loadMoreAction_;
    std::shared_ptr<platform::ui::TableView> tableView_;
};
