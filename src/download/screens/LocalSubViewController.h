// The downloaded episodes of one title, unfinished or finished. On the unfinished list it is the
// control panel of the title's downloads: start or stop all, the speed line, a menu per episode
// (play, pause, continue, play while downloading, move to the finished list); it watches the
// title's running downloads while it is shown. A tap on a finished episode plays it.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/VideoDownloader.h"
#include "frame/BaseTableViewCell.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "platform/foundation/Subscription.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Handover.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/widgets/CircularProgressView.h"

class DownloadControl;
class VideoCached;
class VideoFolder;

// One episode of the episode downloads screen.
class LocalDownloadingCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "LocalDownloadingCell"; }
    static std::shared_ptr<LocalDownloadingCell> create(const std::string& reuseIdentifier);
    static double customHeight() { return 65.0; }

    void cellsetup();
    void valueForCell(const std::shared_ptr<VideoCached>& row);

    bool isDownloading() const { return isDownloading_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Label> lb_status() const { return lb_status_; }
    std::shared_ptr<platform::ui::Label> lb_progress() const { return lb_progress_; }
    std::shared_ptr<platform::widgets::CircularProgressView> progressView() const { return progressView_; }
    std::shared_ptr<platform::ui::ImageView> img_action() const { return img_action_; }
    std::shared_ptr<VideoCached> vCached() const { return vCached_; }

  protected:
    LocalDownloadingCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : BaseTableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    bool isDownloading_ = false;
    std::shared_ptr<platform::ui::Label> lb_title_, lb_status_, lb_progress_;
    std::shared_ptr<platform::widgets::CircularProgressView> progressView_;
    std::shared_ptr<platform::ui::ImageView> img_action_;
    std::shared_ptr<VideoCached> vCached_;
};

class LocalSubViewController : public BaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::ActionSheetDelegate,
                               public platform::ui::AlertViewDelegate,
                               public DownloadingDelegate,
                               public platform::ui::HandoverReceiver<LocalSubHandover> {
  public:
    std::string className() const override { return "LocalSubViewController"; }
    static constexpr const char* kPolicyMessage = "当前设置不允许非wifi环境下观看或下载视频，请更改设置";

    ~LocalSubViewController() override;
    void receiveHandover(const LocalSubHandover& handover) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void downloadData();
    void speedStatus();
    void ctrlBtnStatus();
    void btn_event_ctrl();
    void changeTableState();
    void showActionSheet(platform::ui::IndexPath path);
    void showMoveDoneAlert(long row);
    void videoDownloadCtrl(std::size_t row, bool pause);
    bool downloadNext();
    void updateDownloadingVideos(std::size_t row, std::int32_t downloadLength);

    // DownloadingDelegate
    void downloadDidReceiveBytes(VideoDownloader& downloader, std::int32_t receiveBytes) override;
    bool downloadFinished(VideoDownloader& downloader) override;
    void downloadFailed(VideoDownloader& downloader, const std::optional<DownloadError>& errorInfo) override;

    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, long index) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;

    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> tableViewCellForRowAtIndexPath(platform::ui::TableView&,
                                                                                platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    void tableViewCommitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                                     platform::ui::IndexPath) override;
    bool implementsCommitEditingStyle() const override { return true; }

    const std::vector<std::shared_ptr<VideoCached>>& downloadVideos() const { return downloadVideos_; }
    bool isCompleted() const { return isCompleted_; }
    void setIsCompleted(bool on) { isCompleted_ = on; }
    std::shared_ptr<VideoFolder> vFolder() const { return vFolder_; }
    void setVFolder(std::shared_ptr<VideoFolder> f) { vFolder_ = std::move(f); }
    bool allDownloading() const { return allDownloading_; }
    bool inEdit() const { return inEdit_; }
    std::shared_ptr<platform::ui::TableView> tb_data() const { return tb_data_; }
    std::shared_ptr<platform::ui::Button> btn_ctrl() const { return btn_ctrl_; }
    std::shared_ptr<platform::ui::Button> btn_edit() const { return btn_edit_; }
    std::shared_ptr<platform::ui::Label> lb_speed() const { return lb_speed_; }
    std::shared_ptr<platform::ui::Label> lb_mem() const { return lb_mem_; }
    std::shared_ptr<platform::ui::View> view_ctrl() const { return view_ctrl_; }
    // The menu or the move alert on screen now, if any.
    std::shared_ptr<platform::ui::ActionSheet> actionSheet() const { return actionSheet_; }
    std::shared_ptr<platform::ui::AlertView> moveAlert() const { return moveAlert_; }

    // The speed shown for an average rate of `bytesPerSecond`, in kilobytes a second; none below
    // 1 KiB a second.
    static std::optional<std::int32_t> shownSpeed(std::uint64_t bytesPerSecond);

  private:
    // The row of the episode with that key now, if it is still listed.
    std::optional<std::size_t> rowOfKey(const std::string& key) const;
    void refreshRow(std::size_t row);
    void playRow(const std::shared_ptr<VideoCached>& row);
    void adopt(const std::shared_ptr<VideoDownloader>& downloader);
    void moveToCompleted(const std::string& key);
    // The registry let an episode go: the list is read again and shown, heading included.
    void registryStopped();
    // Reads the list again (rows and their states) and shows it: the whole table when rows came
    // or went, else every visible row and the heading.
    void readListAndShow();

    // What a menu was shown for: its answer acts on that episode, in that state, or on nothing.
    struct MenuFor {
        std::string key;
        bool isDownloading = false;
        long moveIndex = -1;
    };

    bool inEdit_ = false;
    std::vector<std::shared_ptr<VideoCached>> downloadVideos_;
    DownloadControl* downloadCtrl_ = nullptr;
    std::int64_t videocount_ = 0;
    std::int64_t videofilesize_ = 0; // kilobytes
    bool allDownloading_ = false;
    bool isCompleted_ = false;
    std::shared_ptr<VideoFolder> vFolder_;
    std::shared_ptr<platform::ui::TableView> tb_data_;
    std::shared_ptr<platform::ui::Button> btn_edit_, btn_ctrl_;
    std::shared_ptr<platform::ui::View> view_ctrl_, view_mem_;
    std::shared_ptr<platform::ui::Label> lb_mem_, lb_speed_;
    std::shared_ptr<platform::ui::ActionSheet> actionSheet_;
    std::shared_ptr<platform::ui::AlertView> moveAlert_;
    std::optional<MenuFor> menuFor_;
    std::optional<std::string> moveKey_;
    std::vector<std::shared_ptr<platform::ui::AlertView>> policyAlerts_;
    platform::Subscription stopObservation_; // while shown
};
