// The favourites: the titles marked on the detail screen, newest first, as list rows. A row opens
// the title's detail; a swipe deletes one favourite, "清空" all of them after a question.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/VideoFavorite.h"
#include "frame/BaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

// Acts as the delegate of the clear-all alert and as the data source and delegate of its own
// table.
class MyFavViewController : public BaseViewController,
                            public platform::ui::AlertViewDelegate,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "MyFavViewController"; }
    // The favourites file: reread by viewDidAppear, changed by single deletes and by the answer to
    // the clear-all question.
    static constexpr const char* kFile = "Favorite.plist";
    static constexpr const char* kCellIdentifier = "VIEW_FAV_CELL";

    ~MyFavViewController() override;
    void viewDidLoad() override;
    // Sets the title and wires tb_data_ to this controller; tb_data_ must already exist, as
    // viewDidLoad ensures.
    void viewsetup();
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void cleanData();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, long buttonIndex) override;

    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    // Reports that tableViewCommitEditingStyle is implemented, which is the path a swipe delete
    // takes.
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                                     platform::ui::IndexPath) override;

    const std::vector<std::shared_ptr<VideoFavorite>>& listData() const { return listData_; }
    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }

  private:
    // The table's rows in file order; an entry may be null, which cell filling and selection both
    // skip.
    std::vector<std::shared_ptr<VideoFavorite>> listData_;
    std::shared_ptr<platform::ui::TableView> tb_data_;
    // The clear-all question now shown, kept so its delegate can be cut when it is replaced or
    // when this controller ends.
    std::shared_ptr<platform::ui::AlertView> alert_;
};
