// The choice of how many episodes download at the same time: five rows, a check mark on the one
// stored in "Downloadnums.plist"; choosing a row stores its index and moves the mark. Downloads
// already running go on; the new limit counts from the next start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/BaseViewController.h"
#include "platform/ui/TableView.h"

class DownloadCountSettingViewController : public BaseViewController,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "DownloadCountSettingViewController"; }
    static constexpr std::uint64_t kDefaultIndex = 2;

    // The texts of the choices, in the order of the stored index.
    static const std::vector<std::string>& choiceTexts();
    // The stored index, or the default when the file is empty or holds anything but 0 to 4.
    static std::uint64_t storedIndex();

    ~DownloadCountSettingViewController() override;
    void viewDidLoad() override;
    void viewsetup();

    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;

    const std::vector<std::string>& listData() const { return listData_; }
    std::uint64_t selectIndex() const { return selectIndex_; }
    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }

  private:
    std::vector<std::string> listData_;
    std::uint64_t selectIndex_ = kDefaultIndex;
    std::shared_ptr<platform::ui::TableView> tb_data_;
};
