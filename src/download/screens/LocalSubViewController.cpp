/*
 * Shows the stored episodes of one title, either the unfinished list or the finished one, as a
 * table of LocalDownloadingCell rows read from the database and marked with the download
 * registry's live state. downloadData is the single reader; the view callbacks, the registry's
 * delegate calls, the stopped notification and the user's menus all end in it and then redraw a
 * row, the visible rows or the whole table. Rows are found again by their m3u8 key, never by a
 * stored index, because the list may be re-read between showing a menu and acting on it.
 * Finishing, failing, pausing, moving or deleting an episode ends in downloadNext, which starts
 * the registry's next queued download.
 */
#include "download/LocalSubViewController.h"

#include <cstdio>

#include "core/CommonFunction.h"
#include "core/SiteInfo.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "core/VideoFolder.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/DownloadControl.h"
#include "download/LocalEditing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// Used for the running status text and for the speed label.
const Color kGreen = Color::rgb255(33, 188, 34);
const Color kGrey = Color::rgb255(153, 153, 153);

// The empty key stands for an episode without an m3u8 key; rowOfKey and videoDownloadCtrl refuse
// it, so such rows never match and can't be started or stopped.
const std::string& keyOf(const VideoCached& v) {
    static const std::string none;
    // A function-local static, so the returned reference stays valid after the call.
    return v.m3u8UrlMd5() ? *v.m3u8UrlMd5() : none;
}

// Absent sizes count as zero, which keeps the progress sum at 0 instead of failing.
std::int64_t sizeOr0(const std::optional<std::int64_t>& v) { return v.value_or(0); }

} // namespace

// ---------------------------------------------------------------- LocalDownloadingCell

std::shared_ptr<LocalDownloadingCell> LocalDownloadingCell::create(const std::string& reuseIdentifier) {
    // cellsetup must run once before valueForCell, which writes into the labels it creates.
    auto cell = View::make<LocalDownloadingCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->cellsetup();
    return cell;
}

void LocalDownloadingCell::cellsetup() {
    // The title's widest size leaves room for the row's fixed parts: 15 + 15 + 30 (ring) + 25 = 85
    // points.
    const double W = Screen::mainScreen().uprightWidth();
    lb_title_ = View::newAutoLayoutView<Label>();
    lb_title_->setFont(Font::systemFontOfSize(15));
    lb_title_->setTextColor(Color::rgb255(68, 68, 68));
    lb_title_->setPreferredMaxLayoutWidth(W - 85);
    lb_title_->setNumberOfLines(1);
    // One line, shortened in the middle so both ends of the episode title stay visible.
    lb_title_->setLineBreakMode(LineBreakMode::TruncatingMiddle);

    lb_status_ = View::newAutoLayoutView<Label>();
    lb_status_->setFont(Font::systemFontOfSize(12));
    lb_status_->setTextAlignment(TextAlignment::Center);

    lb_progress_ = View::newAutoLayoutView<Label>();
    lb_progress_->setFont(Font::systemFontOfSize(13));
    lb_progress_->setTextColor(kGrey);

    // The ring shows completedsize/filesize; the action picture sits 18 by 18 in its centre.
    progressView_ = View::newAutoLayoutView<platform::widgets::CircularProgressView>();
    progressView_->setRoundedCorners(true);
    progressView_->setTrackTintColor(Color::rgb255(219, 224, 229));
    progressView_->setProgressTintColor(Color::rgb255(80, 159, 246));
    progressView_->setThicknessRatio(0.1);
    img_action_ = View::newAutoLayoutView<ImageView>();
    // The picture is a subview of the ring, so hiding the ring for a finished episode hides it
    // too.
    progressView_->addSubview(img_action_);

    auto& content = *contentView();
    content.addSubview(lb_title_);
    content.addSubview(lb_status_);
    content.addSubview(lb_progress_);
    content.addSubview(progressView_);

    const LayoutViews views{{"lb_title", lb_title_},
                            {"lb_status", lb_status_},
                            {"lb_progress", lb_progress_},
                            {"progressView", progressView_}};
    const LayoutMetrics metrics{{"kPadding", 15}, {"kPadding_y", 8}, {"progressview_size", 30}};
    // Horizontal row: title, then the 30-point ring with 25 points to the right edge.
    content.addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-kPadding-[lb_title]-kPadding-[progressView(==progressview_size)]-25-|", LayoutFormatNone, metrics, views));
    // The progress text sits under the title and takes its left and right edges.
    content.addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:[lb_title]-8-[lb_progress]", AlignAllLeading | AlignAllTrailing, metrics, views));
    // Vertical: 8 + 30 (ring) + 5 + 14 (status) + 8 = 65, the same as customHeight; the bottom gap
    // has priority 500 so it gives way if the row is taller or shorter.
    content.addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:|-kPadding_y-[progressView(==progressview_size)]-5-[lb_status(==14)]-kPadding_y@500-|", LayoutFormatNone,
        metrics, views));
    using A = LayoutAttribute;
    // Adds one equality constraint a.attr = b.battr + constant to `to`; a null `b` with
    // NotAnAttribute makes a fixed size.
    auto pin = [](View& to, const std::shared_ptr<View>& a, A attr, const std::shared_ptr<View>& b, A battr,
                  double constant) {
        to.addConstraint(LayoutConstraint::constraintWithItem(a, attr, LayoutRelation::Equal, b, battr, 1, constant));
    };
    // Title top sits 3 points below the ring's top, lining the text up with the ring.
    pin(content, lb_title_, A::Top, progressView_, A::Top, 3);
    pin(content, lb_status_, A::CenterX, progressView_, A::CenterX, 0);
    // Picture fixed at 18 by 18 and centred in the ring.
    pin(*progressView_, img_action_, A::Width, nullptr, A::NotAnAttribute, 18);
    pin(*progressView_, img_action_, A::Height, nullptr, A::NotAnAttribute, 18);
    pin(*progressView_, img_action_, A::CenterX, progressView_, A::CenterX, 0);
    pin(*progressView_, img_action_, A::CenterY, progressView_, A::CenterY, 0);
}

// Keeps the row so readListAndShow can find this cell's episode by key; a null row leaves the cell
// as it was.
void LocalDownloadingCell::valueForCell(const std::shared_ptr<VideoCached>& row) {
    vCached_ = row;
    if (!row) return;
    progressView_->setHidden(row->completed());
    std::string status;
    Color color = kGrey;
    // Cases are checked in order: finished first, then waiting (downloading and queued), then
    // running, else paused.
    if (row->completed()) {
        // No status; the picture stays as it was, hidden with the ring.
    } else if (row->isDownloading() && row->isWaiting()) {
        status = "等待下载";
        img_action_->setImage(Image::named("download_downbutton"));
    } else if (row->isDownloading()) {
        status = "正在下载";
        color = kGreen;
        img_action_->setImage(Image::named("download_downbutton_cur"));
    } else {
        status = "暂停下载";
        img_action_->setImage(Image::named("download_pausebutton"));
    }
    isDownloading_ = row->isDownloading();

    const std::string numberTitle = row->numberTitle().value_or("");
    // A number made only of digits is wrapped as an episode label; any other text is shown as it
    // stands, empty when absent.
    lb_title_->setText(CommonFunction::isPureInt(numberTitle) ? "第" + numberTitle + "集" : numberTitle);

    const std::string done = CommonFunction::formartFileSize(sizeOr0(row->completedsize()));
    // Finished rows show only the stored size; unfinished ones show "done / total ".
    if (row->completed())
        lb_progress_->setText(done);
    else
        lb_progress_->setText(done + " / " + CommonFunction::formartFileSize(sizeOr0(row->filesize())) + " ");

    const float got = static_cast<float>(sizeOr0(row->completedsize()));
    const float total = static_cast<float>(sizeOr0(row->filesize()));
    // Float fraction of the bytes, e.g. 30 MB of 120 MB gives 0.25; a zero or absent total shows
    // an empty ring.
    progressView_->setProgress(total == 0 ? 0.0 : static_cast<double>(got / total));

    lb_status_->setText(status);
    lb_status_->setTextColor(color);
}

// ---------------------------------------------------------------- LocalSubViewController

LocalSubViewController::~LocalSubViewController() {
    // Detaches this controller from the table, menu and alert so none of them keeps pointing at it
    // after destruction.
    if (tb_data_) {
        tb_data_->setDataSource(nullptr);
        tb_data_->setDelegate(nullptr);
    }
    if (actionSheet_) actionSheet_->setDelegate(nullptr);
    if (moveAlert_) moveAlert_->setDelegate(nullptr);
}

// viewDidLoad reads both values (title, which list, whether the control bar exists), so the
// handover has to come before the view loads.
void LocalSubViewController::receiveHandover(const LocalSubHandover& handover) {
    vFolder_ = handover.vFolder;
    isCompleted_ = handover.isCompleted;
}

void LocalSubViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double W = Screen::mainScreen().uprightWidth();
    // Title from the folder, empty when there is no folder or no title.
    setTitle(vFolder_ ? vFolder_->videoTitle().value_or("") : "");
    // The registry is a shared singleton; this controller only keeps a plain pointer to it.
    downloadCtrl_ = &DownloadControl::sharedInstance();

    btn_edit_ = local_editing::installEditButton(*this, [this] { changeTableState(); });

    // Only the unfinished list gets the control bar with start/stop-all and the speed label; on
    // the finished list btn_ctrl_ and lb_speed_ stay null.
    if (!isCompleted_) {
        view_ctrl_ = View::newAutoLayoutView<View>();
        // A one-point line at y 43 of the 44-point bar draws its bottom border.
        view_ctrl_->layer().addSublayer(CommonFunction::layerBorder(Rect(0, 43, W, 1.0), Color::rgb255(196, 196, 196)));
        btn_ctrl_ = Button::buttonWithType(ButtonType::Custom);
        btn_ctrl_->setTranslatesAutoresizingMaskIntoConstraints(false);
        btn_ctrl_->setTitleColor(Color::rgb255(68, 68, 68));
        btn_ctrl_->setTitleColor(kGrey, ControlStateHighlighted);
        btn_ctrl_->titleLabel().setFont(Font::systemFontOfSize(14));
        // Title moved 5 right and image 12 left, spreading the icon and text apart inside the
        // 120-point button.
        btn_ctrl_->setTitleEdgeInsets(EdgeInsets{0, 5, 0, 0});
        btn_ctrl_->setImageEdgeInsets(EdgeInsets{0, -12, 0, 0});
        // Start-all or stop-all, decided by allDownloading_ at tap time.
        btn_ctrl_->addTarget(this, [this](Control&) { btn_event_ctrl(); }, ControlEvent::TouchUpInside);
        lb_speed_ = View::newAutoLayoutView<Label>();
        lb_speed_->setFont(Font::systemFontOfSize(13));
        lb_speed_->setTextColor(kGreen);
        lb_speed_->setTextAlignment(TextAlignment::Right);
        view_ctrl_->addSubview(btn_ctrl_);
        view_ctrl_->addSubview(lb_speed_);
        view().addSubview(view_ctrl_);
    }

    // Bottom bar, 30 points high, showing the episode count and space used, with a top border 0.6
    // points thick.
    view_mem_ = View::newAutoLayoutView<View>();
    view_mem_->setBackgroundColor(Color::rgb255(239, 239, 239));
    view_mem_->layer().addSublayer(CommonFunction::layerBorder(Rect(0, 0, W, 0.6), Color::rgb255(196, 196, 196)));
    lb_mem_ = View::newAutoLayoutView<Label>();
    lb_mem_->setTextColor(Color::rgb255(102, 102, 102));
    lb_mem_->setFont(Font::systemFontOfSize(12));
    lb_mem_->setTextAlignment(TextAlignment::Center);
    view_mem_->addSubview(lb_mem_);

    tb_data_ = View::newAutoLayoutView<TableView>();
    tb_data_->setDataSource(this);
    tb_data_->setDelegate(this);
    // Hides separator lines under the last real row.
    CommonFunction::setExtraCellLineHidden(*tb_data_);
    view().addSubview(tb_data_);
    // Added after the table so the bottom bar is drawn above it.
    view().addSubview(view_mem_);

    // Names for the visual format strings; the control bar views are added only when they exist.
    LayoutViews views{{"topGuide", topLayoutGuide()}, {"tb_data", tb_data_}, {"view_mem", view_mem_}, {"lb_mem", lb_mem_}};
    using A = LayoutAttribute;
    // Centres `v` vertically inside `in`, the view that gets the constraint.
    auto centreY = [](View& in, const std::shared_ptr<View>& v) {
        in.addConstraint(LayoutConstraint::constraintWithItem(v, A::CenterY, LayoutRelation::Equal, in.shared_from_this(),
                                                              A::CenterY, 1, 0));
    };
    // Finished list: table directly under the top guide; unfinished: a 44-point control bar first.
    // Both end with the 30-point bar at the bottom.
    if (isCompleted_) {
        view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(
            "V:[topGuide][tb_data][view_mem(==30)]|", AlignAllLeading | AlignAllTrailing, {}, views));
    } else {
        // emplace is only valid here because these names are not yet in the map.
        views.emplace("view_ctrl", view_ctrl_);
        views.emplace("btn_ctrl", btn_ctrl_);
        views.emplace("lb_speed", lb_speed_);
        view_ctrl_->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|-10-[btn_ctrl(==120)]-[lb_speed]-15-|",
                                                                                 LayoutFormatNone, {}, views));
        centreY(*view_ctrl_, lb_speed_);
        centreY(*view_ctrl_, btn_ctrl_);
        // Button fixed at 30 points high, its width is 120 from the horizontal format.
        view_ctrl_->addConstraint(LayoutConstraint::constraintWithItem(btn_ctrl_, A::Height, LayoutRelation::Equal, LayoutItem{},
                                                                       A::NotAnAttribute, 1, 30));
        view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(
            "V:[topGuide][view_ctrl(==44)][tb_data][view_mem(==30)]|", AlignAllLeading | AlignAllTrailing, {}, views));
    }
    // Bottom bar spans the full width; the other views take their edges from it by the
    // leading/trailing alignment.
    view().addConstraints(LayoutConstraint::constraintsWithVisualFormat("|[view_mem]|", LayoutFormatNone, {}, views));
    view_mem_->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|-10-[lb_mem]-10-|", LayoutFormatNone, {}, views));
    centreY(*view_mem_, lb_mem_);
}

// The finished list has no running downloads, so only the unfinished list listens for stops.
void LocalSubViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (isCompleted_) return;
    // The observer holds only a weak pointer, so the subscription does not keep the screen alive
    // and a destroyed screen is skipped.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    stopObservation_ = platform::NotificationCenter::defaultCenter().observe(
        DownloadControl::kStoppedNotification, nullptr, [weakSelf](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<LocalSubViewController>(weakSelf.lock()))
                self->registryStopped();
        });
}

// Re-reads the list each time the screen shows, then claims downloads that have no delegate so
// byte and finish reports reach this screen.
void LocalSubViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    downloadData();
    if (!isCompleted_) {
        for (const auto& row : downloadVideos_) {
            auto it = downloadCtrl_->downloadVideos().find(keyOf(*row));
            auto d = it == downloadCtrl_->downloadVideos().end() ? nullptr : it->second;
            // Marks the row waiting only when its downloader exists and is queued.
            row->setIsWaiting(d && d->isWaiting());
            // A downloader already watched by another object is left alone.
            if (d && !d->delegate()) adopt(d);
            // Repeats what downloadData set: no registry entry means not downloading.
            if (!d) row->setIsDownloading(false);
        }
    }
    tb_data_->reloadData();
}

// Releases only the downloads this screen watches; ones watched by others keep their delegate.
void LocalSubViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    stopObservation_.cancel(); // appearing again reads every state anew
    // Watch nothing while covered or gone; the downloads announce their finishes instead.
    for (const auto& [key, d] : downloadCtrl_->downloadVideos())
        if (d && d->delegate().get() == static_cast<DownloadingDelegate*>(this)) d->setDelegate({});
}

// Called from the stopped notification, on the main path of the notification centre.
void LocalSubViewController::registryStopped() {
    readListAndShow();
}

// Compares the row keys before and after the re-read to choose between a full reload and
// refreshing the cells on screen.
void LocalSubViewController::readListAndShow() {
    // A null row contributes an empty key, so the two lists stay the same length as the rows.
    std::vector<std::string> before, after;
    for (const auto& row : downloadVideos_)
        before.push_back(row ? keyOf(*row) : "");
    downloadData();
    for (const auto& row : downloadVideos_)
        after.push_back(row ? keyOf(*row) : "");
    // Rows came or went (an episode finished that another screen watched): the table takes the new
    // list whole, or its cells would show the episodes of the rows below them.
    if (before != after) {
        tb_data_->reloadData();
        return;
    }
    // Same rows in the same order: each visible cell is refilled from the row with its own key,
    // keeping scroll position.
    for (const auto& view : tb_data_->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<LocalDownloadingCell>(view);
        if (!cell || !cell->vCached()) continue;
        if (auto i = rowOfKey(keyOf(*cell->vCached()))) cell->valueForCell(downloadVideos_[*i]);
    }
}

// Makes this screen the downloader's delegate; requires the controller to be owned by a
// shared_ptr, since shared_from_this is used.
void LocalSubViewController::adopt(const std::shared_ptr<VideoDownloader>& downloader) {
    auto self = std::static_pointer_cast<LocalSubViewController>(shared_from_this());
    downloader->setDelegate(std::static_pointer_cast<DownloadingDelegate>(self));
}

// Linear search over the current list; an empty key always gives no row.
std::optional<std::size_t> LocalSubViewController::rowOfKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    for (std::size_t i = 0; i < downloadVideos_.size(); ++i)
        if (downloadVideos_[i] && keyOf(*downloadVideos_[i]) == key) return i;
    return std::nullopt;
}

// The only place downloadVideos_ is replaced; every row is marked downloading when the registry
// holds a downloader for its key, and waiting when that downloader is queued.
void LocalSubViewController::downloadData() {
    // A missing folder passes no video id to the query.
    const auto result = SqliteHandle::downloadVideosByViewId(vFolder_ ? vFolder_->videoId() : std::nullopt, isCompleted_);
    downloadVideos_ = result.videos;
    for (const auto& row : downloadVideos_) {
        auto it = downloadCtrl_->downloadVideos().find(keyOf(*row));
        const bool registered = it != downloadCtrl_->downloadVideos().end() && it->second;
        row->setIsDownloading(registered);
        row->setIsWaiting(registered && it->second->isWaiting());
    }
    // Count and size come from the same query, in kilobytes for the size.
    videocount_ = result.videocount;
    videofilesize_ = result.videofilesize;
    speedStatus();
}

// Bytes are turned into whole kilobytes first, then scaled up by a factor that shrinks as the rate
// rises: 5000 B gives 4 KB × 1.67 = 6; 60000 B gives 58 × 1.25 = 72; 200000 B gives 195 × 1.11 =
// 216.
std::optional<std::int32_t> LocalSubViewController::shownSpeed(std::uint64_t B) {
    if (B < 1024) return std::nullopt;
    // Integer division: 2047 bytes give 1 KB.
    const float K = static_cast<float>(B / 1024);
    float factor = 1.11f;
    if (B < 10240)
        factor = 1.67f;
    else if (B < 51200)
        factor = 1.33f;
    else if (B < 102400)
        factor = 1.25f;
    const float product = K * factor;
    // Also rejects a NaN product, since it fails the comparison.
    if (!(product > 0)) return std::nullopt;
    return static_cast<std::int32_t>(product);
}

// Updates the start/stop button, the count and size line, and, on the unfinished list, the speed.
void LocalSubViewController::speedStatus() {
    ctrlBtnStatus();
    lb_mem_->setText("共" + std::to_string(static_cast<std::int32_t>(videocount_)) + "个视频，占用空间" +
                     CommonFunction::formartFileKBSize(static_cast<std::int32_t>(videofilesize_)));
    // lb_speed_ exists only on the unfinished list, so the finished list stops here.
    if (!lb_speed_) return;
    bool running = false;
    // Speed shows only while some row is actually receiving, not just queued.
    for (const auto& row : downloadVideos_) running = running || (row->isDownloading() && !row->isWaiting());
    lb_speed_->setHidden(!running);
    if (!running) return;
    const auto rate = platform::net::HttpRequest::averageBandwidthUsedPerSecond();
    // A negative rate counts as zero; below 1 KiB the label keeps its previous text.
    if (auto kb = shownSpeed(rate > 0 ? static_cast<std::uint64_t>(rate) : 0))
        lb_speed_->setText(CommonFunction::formartFileKBSize(*kb) + "/S");
}

// Counts rows that are downloading, waiting included; an empty list gives 0 >= 0, so it counts as
// all downloading.
void LocalSubViewController::ctrlBtnStatus() {
    std::size_t n = 0;
    for (const auto& row : downloadVideos_) n += row->isDownloading() ? 1 : 0;
    allDownloading_ = n >= downloadVideos_.size();
    if (!btn_ctrl_) return;
    btn_ctrl_->setTitle(allDownloading_ ? "全部停止下载" : "全部开始下载");
    btn_ctrl_->setImage(Image::named(allDownloading_ ? "local_btn_pause" : "local_btn_downloading"));
}

// The flag is read once before the loop, because each videoDownloadCtrl call refreshes the button
// and may change allDownloading_ midway.
void LocalSubViewController::btn_event_ctrl() {
    const bool all = allDownloading_;
    for (std::size_t i = 0; i < downloadVideos_.size(); ++i) {
        if (all)
            videoDownloadCtrl(i, true);
        else if (!downloadVideos_[i]->isDownloading())
            videoDownloadCtrl(i, false);
    }
}

// The shared editing helper flips inEdit_ and switches the table and button between editing and
// normal.
void LocalSubViewController::changeTableState() {
    local_editing::toggle(inEdit_, *btn_edit_, *tb_data_);
}

// Refills the cell for row i only if it is on screen; the heading and button are refreshed in any
// case.
void LocalSubViewController::refreshRow(std::size_t i) {
    if (i < downloadVideos_.size())
        if (auto cell = std::dynamic_pointer_cast<LocalDownloadingCell>(
                tb_data_->cellForRowAtIndexPath(IndexPath::forRow(static_cast<int>(i), 0))))
            cell->valueForCell(downloadVideos_[i]);
    speedStatus();
}

// Pause or resume one row by its key; rows without a key are ignored.
void LocalSubViewController::videoDownloadCtrl(std::size_t i, bool pause) {
    if (i >= downloadVideos_.size() || !downloadVideos_[i]) return;
    auto row = downloadVideos_[i];
    const std::string key = keyOf(*row);
    if (key.empty()) return;
    // Pausing removes the episode from the registry and tries to start the next queued one.
    if (pause) {
        row->setIsDownloading(false);
        downloadCtrl_->cancelDownload(key);
        // downloadNext already reloaded the whole table, so refreshing one row would be needless.
        if (downloadNext()) return;
        refreshRow(i);
        return;
    }
    // Looks the key up in the registry again each time, since adding may or may not have
    // registered it.
    auto find = [&]() -> std::shared_ptr<VideoDownloader> {
        auto it = downloadCtrl_->downloadVideos().find(key);
        return it == downloadCtrl_->downloadVideos().end() ? nullptr : it->second;
    };
    // Already registered: only mirror its state into the row.
    if (auto d = find()) {
        row->setIsDownloading(true);
        row->setIsWaiting(d->isWaiting());
        refreshRow(i);
        return;
    }
    // The network settings forbid downloading now: an alert explains it and nothing is started.
    if (!DownloadControl::canPlayDownloadByNetworkConfigure()) {
        auto alert = AlertView::create("提示", kPolicyMessage, nullptr, "知道了");
        alert->show();
        return;
    }
    downloadCtrl_->addDownloadWithM3u8Md5(key);
    auto d = find();
    row->setIsDownloading(d != nullptr);
    row->setIsWaiting(d && d->isWaiting());
    // A queued downloader is not claimed yet; it is adopted once it runs, in viewDidAppear or
    // downloadNext.
    if (d && !d->isWaiting()) adopt(d);
    refreshRow(i);
}

// Asks the registry for its next downloader, registers it by key, re-reads and reloads the table;
// returns whether the key is now in the registry.
bool LocalSubViewController::downloadNext() {
    auto d = downloadCtrl_->nextDownloader();
    // No next downloader, or one without an episode, starts nothing.
    if (!d || !d->videoCached()) return false;
    const std::string key = keyOf(*d->videoCached());
    if (key.empty()) return false;
    downloadCtrl_->addDownloadWithM3u8Md5(key);
    downloadData();
    tb_data_->reloadData();
    auto it = downloadCtrl_->downloadVideos().find(key);
    auto e = it == downloadCtrl_->downloadVideos().end() ? nullptr : it->second;
    // Only a download of this screen's title is claimed; others belong to other screens.
    if (e && e->videoCached() && vFolder_ && e->videoCached()->videoid() == vFolder_->videoId()) adopt(e);
    return e != nullptr;
}

// Both arguments are unused; every byte report re-reads the list and redraws.
void LocalSubViewController::updateDownloadingVideos(std::size_t, std::int32_t) {
    readListAndShow();
}

// Reports for episodes not listed here are dropped.
void LocalSubViewController::downloadDidReceiveBytes(VideoDownloader& downloader, std::int32_t receiveBytes) {
    if (!downloader.videoCached()) return;
    if (auto i = rowOfKey(keyOf(*downloader.videoCached()))) updateDownloadingVideos(*i, receiveBytes);
}

// Returns true only when the finished episode was on this list, so the caller knows this screen
// handled it.
bool LocalSubViewController::downloadFinished(VideoDownloader& downloader) {
    auto cached = downloader.videoCached();
    if (!cached) return false;
    const std::string key = keyOf(*cached);
    auto i = rowOfKey(key);
    if (!i) return false; // not this screen's episode: the library hears of it instead
    std::printf("下载完成=======%s\n", cached->videoTitle().value_or("").c_str());
    std::fflush(stdout);
    // Snapshot of the old rows to compare with the re-read list.
    const auto before = downloadVideos_;
    downloadData();
    downloadCtrl_->cancelDownload(key);
    // Delete the row only when the list lost exactly that episode; anything else redraws the list.
    bool lostExactlyThat = downloadVideos_.size() + 1 == before.size();
    // Walks the old list skipping row i and checks the rest match the new list in order: old [a,
    // b, c] with i = 1 against new [a, c] matches, so only row 1 is deleted.
    for (std::size_t a = 0, b = 0; lostExactlyThat && a < before.size(); ++a) {
        if (a == *i) continue;
        lostExactlyThat = b < downloadVideos_.size() && keyOf(*before[a]) == keyOf(*downloadVideos_[b]);
        ++b;
    }
    // Deleting a single row keeps the table count in step with the new list only when exactly that
    // row went.
    if (lostExactlyThat)
        tb_data_->deleteRowsAtIndexPaths({IndexPath::forRow(static_cast<int>(*i), 0)}, TableViewRowAnimation::None);
    else
        tb_data_->reloadData();
    // The finished download frees its slot for the next queued one.
    downloadNext();
    return true;
}

// A failure is handled as a pause of that row, which also starts the next queued download.
void LocalSubViewController::downloadFailed(VideoDownloader& downloader, const std::optional<DownloadError>&) {
    auto cached = downloader.videoCached();
    if (!cached) return;
    auto i = rowOfKey(keyOf(*cached));
    if (!i) return;
    std::printf("下载失败======%s\n", cached->videoTitle().value_or("").c_str());
    std::fflush(stdout);
    videoDownloadCtrl(*i, true);
}

// The menu is built from the row's state at this moment: 0 play, 1 pause or continue, 2 play and
// download when not downloading.
void LocalSubViewController::showActionSheet(IndexPath path) {
    if (path.row < 0 || path.row >= static_cast<int>(downloadVideos_.size())) return;
    const auto& row = downloadVideos_[path.row];
    // Entries depend on the downloading flag, so the same index means different actions in the two
    // menus.
    std::vector<std::string> entries = row->isDownloading() ? std::vector<std::string>{"播放", "暂停下载"}
                                                            : std::vector<std::string>{"播放", "继续下载", "播放并下载"};
    // An older menu is cut off from this controller before it is replaced.
    if (actionSheet_) actionSheet_->setDelegate(nullptr);
    actionSheet_ = ActionSheet::create("请选择操作", this, "取消", std::nullopt, entries);
    // Records key and state so the answer acts on this episode even if rows move meanwhile.
    MenuFor menu{.key = keyOf(*row), .isDownloading = row->isDownloading()};
    // The move entry appears only once at least one byte is stored, and its index is kept because
    // it follows the other entries.
    if (sizeOr0(row->completedsize()) >= 1) {
        menu.moveIndex = actionSheet_->addButtonWithTitle("移至已完成");
        actionSheet_->setDestructiveButtonIndex(menu.moveIndex);
    }
    actionSheet_->setTag(path.row);
    menuFor_ = menu;
    actionSheet_->showInView(view());
}

// Ignores any menu but the current one; the stored menu is cleared before acting, so one menu acts
// only once.
void LocalSubViewController::actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, long index) {
    if (&sheet != actionSheet_.get() || !menuFor_) return;
    const MenuFor menu = *menuFor_;
    menuFor_.reset();
    actionSheet_.reset();
    // Cancel does nothing.
    if (index == sheet.cancelButtonIndex()) return;
    // The list is re-read while the menu is up: act on the episode it was shown for, or on nothing.
    auto i = rowOfKey(menu.key);
    // The episode has left the list since the menu was shown: the choice is dropped.
    if (!i) return;
    if (index == menu.moveIndex) {
        showMoveDoneAlert(static_cast<long>(*i));
        return;
    }
    auto row = downloadVideos_[*i];
    // Uses the state recorded when the menu was shown, matching the entries that were offered.
    if (menu.isDownloading) {
        if (index == 0) playRow(row);
        if (index == 1) videoDownloadCtrl(*i, true);
    } else {
        if (index == 0) playRow(row);
        if (index == 1) videoDownloadCtrl(*i, false);
        if (index == 2) {
            videoDownloadCtrl(*i, false);
            playRow(row);
        }
    }
}

// Keeps the row's key, not its index, for the alert's answer.
void LocalSubViewController::showMoveDoneAlert(long row) {
    if (row < 0 || row >= static_cast<long>(downloadVideos_.size())) return;
    // An older alert is cut off before it is replaced.
    if (moveAlert_) moveAlert_->setDelegate(nullptr);
    moveAlert_ = AlertView::create("确认移动", "该功能主要用于下载到99%后无法继续下载的情况，如果没到99%，不建议使用", this,
                                   "取消", {"移动"});
    moveAlert_->setTag(row);
    moveKey_ = keyOf(*downloadVideos_[row]);
    moveAlert_->show();
}

// Only the current move alert counts; its key and the alert are cleared before acting.
void LocalSubViewController::alertViewClickedButtonAtIndex(AlertView& alert, long index) {
    if (&alert != moveAlert_.get()) return;
    const auto key = moveKey_;
    moveKey_.reset();
    moveAlert_.reset();
    if (index == alert.cancelButtonIndex() || !key) return;
    moveToCompleted(*key);
}

// Marks the episode finished through the registry, then re-reads, reloads and starts the next
// queued download.
void LocalSubViewController::moveToCompleted(const std::string& key) {
    auto i = rowOfKey(key);
    if (!i) return;
    auto row = downloadVideos_[*i];
    // All three key parts are needed; a row missing any is not moved.
    if (!row->site() || !row->videoid() || !row->number()) return;
    // Mp4 episodes and segmented ones are finished by different registry calls.
    if (row->isMp4())
        downloadCtrl_->completedMp4BySite(*row->site(), *row->videoid(), *row->number());
    else
        downloadCtrl_->completedBySite(*row->site(), *row->videoid(), *row->number());
    downloadData();
    tb_data_->reloadData();
    downloadNext();
}

// Builds the play handover from the stored episode and opens the player marked as local.
void LocalSubViewController::playRow(const std::shared_ptr<VideoCached>& row) {
    if (!row) return;
    PlayHandover h;
    h.videoInfo = std::make_shared<VideoInfo>();
    h.videoInfo->setTitle(row->videoTitle());
    h.videoInfo->setVid(row->videoid());
    h.siteInfo = std::make_shared<SiteInfo>();
    h.siteInfo->setSite(row->site());
    h.videoPlay = std::make_shared<VideoPlay>();
    std::uint64_t number = 0;
    // Only a number made of digits is parsed; anything else plays as number 0.
    if (const auto& text = row->number(); text && CommonFunction::isPureInt(*text)) number = std::stoull(*text);
    h.videoPlay->setNumber(number);
    h.videoPlay->setVodurl(row->playUrl());
    h.videoPlay->setTitle(row->numberTitle());
    h.videoPlay->setIsMp4(row->isMp4());
    // Tells the player whether the file is fully stored.
    h.isLocal = true;
    h.localCompleted = row->completed();
    performSegueWithIdentifier("toPlay", h);
}

int LocalSubViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(downloadVideos_.size());
}

// One point more than the cell's 65-point layout.
std::optional<double> LocalSubViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return LocalDownloadingCell::customHeight() + 1;
}

std::shared_ptr<TableViewCell> LocalSubViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    auto cell =
        std::dynamic_pointer_cast<LocalDownloadingCell>(table.dequeueReusableCellWithIdentifier("LOCAL_SUB_CELL"));
    // No reusable cell: a new one is made and set up.
    if (!cell) cell = LocalDownloadingCell::create("LOCAL_SUB_CELL");
    // Rows out of range keep whatever the reused cell showed.
    if (path.row >= 0 && path.row < static_cast<int>(downloadVideos_.size())) cell->valueForCell(downloadVideos_[path.row]);
    return cell;
}

void LocalSubViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(downloadVideos_.size())) return;
    // Finished episodes play at once; unfinished ones open the action menu.
    if (isCompleted_)
        playRow(downloadVideos_[path.row]);
    else
        showActionSheet(path);
}

// Removes the episode from the registry and the database, updates the table, then starts the next
// queued download.
void LocalSubViewController::tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle, IndexPath path) {
    if (path.row < 0 || path.row >= static_cast<int>(downloadVideos_.size())) return;
    auto row = downloadVideos_[path.row];
    // Only a row with site, video id and number is removed from the registry and history.
    const bool whole = row && row->site() && row->videoid() && row->number();
    if (whole) downloadCtrl_->removeVideoBySite(*row->site(), *row->videoid(), *row->number());
    // The row leaves the array before the table deletes it, so the row count the table asks for
    // matches.
    downloadVideos_.erase(downloadVideos_.begin() + path.row);
    table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
    // A row without its key parts deletes no history: an empty key would empty the whole table.
    if (whole) SqliteHandle::removeHistory(CommonFunction::m3u8MD5(*row->videoid(), *row->site(), *row->number()));
    // If the re-read list differs in size from what the table shows, the table is reloaded to
    // match.
    const std::size_t shown = downloadVideos_.size();
    downloadData();
    if (downloadVideos_.size() != shown) table.reloadData();
    // A removed running download frees its slot for the next queued one.
    downloadNext();
}
