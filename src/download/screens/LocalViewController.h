// The local library: the titles with unfinished ("正在下载") or finished ("已完成") episodes, each
// with its poster, its episode count and, for unfinished ones, whether it downloads, waits or is
// paused; a footer with the space downloads take and the space left. It counts finished downloads
// on a badge and promotes a waiting episode whenever one finishes or a title is deleted.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frame/BaseTableViewCell.h"
#include "frame/BaseViewController.h"
#include "platform/foundation/Subscription.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/widgets/SegmentedControl.h"

class DownloadControl;
class VideoFolder;

namespace platform {
struct Notification;
}

// One title of the local library.
class LocalFolderCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "LocalFolderCell"; }
    static std::shared_ptr<LocalFolderCell> create(const std::string& reuseIdentifier);
    static double customHeight() { return 81.0; }

    void cellsetup();
    std::shared_ptr<platform::ui::Label> createLB();
    std::shared_ptr<platform::ui::View> createLayer();
    void valueForCell(const VideoFolder& folder);

    bool isCompleted() const { return isCompleted_; }
    void setIsCompleted(bool on) { isCompleted_ = on; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Label> lb_sub_title() const { return lb_sub_title_; }
    std::shared_ptr<platform::ui::ImageView> img_poster() const { return img_poster_; }

  protected:
    LocalFolderCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : BaseTableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    bool isCompleted_ = false;
    std::shared_ptr<platform::ui::View> view_poster_, view_layer1_, view_layer2_;
    std::shared_ptr<platform::ui::ImageView> img_poster_, img_arrow_;
    std::shared_ptr<platform::ui::Label> lb_title_, lb_sub_title_;
    std::shared_ptr<platform::ui::View> view_line_;
};

class LocalViewController : public BaseViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
  public:
    std::string className() const override { return "LocalViewController"; }
    static constexpr const char* kPageName = "Local";
    // Title states on the "正在下载" list.
    enum FolderStatus : std::uint64_t { kDownloading = 0, kPaused = 1, kWaiting = 2 };

    ~LocalViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void downloadInfo(long index);
    void updateLocalDiscIntoLabel();
    void event_change_list(platform::widgets::SegmentedControl& control);
    void downloadDone(const platform::Notification& notification);
    void addBadge();
    void downloadNext();
    void changeTableState();

    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> tableViewCellForRowAtIndexPath(platform::ui::TableView&,
                                                                                platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewCommitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                                     platform::ui::IndexPath) override;
    bool implementsCommitEditingStyle() const override { return true; }

    const std::vector<std::shared_ptr<VideoFolder>>& downloadVideos() const { return downloadVideos_; }
    bool inEdit() const { return inEdit_; }
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control() const { return seg_control_; }
    std::shared_ptr<platform::ui::Button> btn_edit() const { return btn_edit_; }
    std::shared_ptr<platform::ui::Button> btn_badge() const { return btn_badge_; }
    std::shared_ptr<platform::ui::Label> lb_mem() const { return lb_mem_; }
    std::shared_ptr<platform::ui::TableView> tb_local() const { return tb_local_; }

  private:
    long selectedList() const;
    void observeDownloadDone();
    void stopObservingDownloadDone();
    // The registry let an episode go: the titles' states are read again, and shown when changed.
    void registryStopped();
    // Promotes waiting episodes while fewer run than the parallel limit allows.
    void fillFreeDownloadPlaces();

    std::vector<std::shared_ptr<VideoFolder>> downloadVideos_;
    DownloadControl* downloadCtrl_ = nullptr;
    bool inEdit_ = false;
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control_;
    std::shared_ptr<platform::ui::Button> btn_edit_;
    std::shared_ptr<platform::ui::View> view_tip_;
    std::shared_ptr<platform::ui::Label> lb_mem_;
    std::shared_ptr<platform::ui::TableView> tb_local_;
    std::shared_ptr<platform::ui::Button> btn_badge_;
    platform::Subscription doneObservation_;
    platform::Subscription stopObservation_; // with doneObservation_
    platform::OneShotTimer discLineTimer_;
};
