// The viewing history, grouped under "今天", "昨天" and "更早" by the local calendar day it was
// watched. A row watched from a download plays it again at once; any other opens the title's
// detail. A swipe deletes one record, "清空" all of them after a question.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/VideoHistory.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

class HistoryViewController : public BaseViewController,
                              public platform::ui::AlertViewDelegate,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "HistoryViewController"; }
    static constexpr const char* kCellIdentifier = "VIEW_HISTORY_CELL";
    static constexpr double kHeaderHeight = 30;

    struct Group {
        std::string title;
        std::vector<std::shared_ptr<VideoHistory>> data;
    };
    // A calendar day.
    struct Day {
        int year = 0, month = 0, day = 0;
    };
    // The records grouped against `today`, in their given order within each group; groups
    // without records are left out.
    static std::vector<Group> groupByDay(const std::vector<std::shared_ptr<VideoHistory>>& records, Day today);
    // What the player is given to play a downloaded record again.
    static PlayHandover playHandoverFor(const VideoHistory& record);

    ~HistoryViewController() override;
    void viewDidLoad() override;
    void viewsetup();
    void viewDidAppear(bool animated) override;
    void buildData(const std::vector<std::shared_ptr<VideoHistory>>& records);
    void cleanHistory();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, long buttonIndex) override;

    int numberOfSectionsInTableView(platform::ui::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::View> tableViewViewForHeaderInSection(platform::ui::TableView&,
                                                                        int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                                     platform::ui::IndexPath) override;

    const std::vector<Group>& listData() const { return listData_; }
    std::shared_ptr<platform::ui::TableView> dataTable() const { return dataTable_; }

  private:
    std::shared_ptr<VideoHistory> recordAt(platform::ui::IndexPath path) const;

    std::vector<Group> listData_;
    std::shared_ptr<platform::ui::TableView> dataTable_;
    std::shared_ptr<platform::ui::AlertView> alert_;
};
