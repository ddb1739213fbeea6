/*
 * Shows the local library as a table of titles read from SqliteHandle, switched by a two-segment
 * control between unfinished titles (segment 0) and finished ones (segment 1). downloadInfo
 * refills downloadVideos_ for the chosen list and, for unfinished titles, marks each one
 * downloading, waiting or paused by matching it against DownloadControl's downloaders. Two
 * notification subscriptions, registered in viewDidAppear and cancelled in viewWillAppear, react
 * to a finished episode and to a stopped one. A finish bumps the badge, drops the finished
 * downloader, promotes the next waiting one and re-reads the list. Deleting a row removes all its
 * episodes from the download control and from the history.
 */
#include "download/LocalViewController.h"

#include <algorithm>
#include <charconv>

#include "core/CommonFunction.h"
#include "core/SqliteHandle.h"
#include "core/VideoCached.h"
#include "core/VideoFolder.h"
#include "download/DownloadControl.h"
#include "download/LocalEditing.h"
#include "download/VideoDownloader.h"
#include "frame/Handovers.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

const Color kLineColor = Color::rgb255(196, 196, 196);
const Color kGreyText = Color::rgb255(102, 102, 102);

// Builds the episode count line, e.g. n = 3 gives "共3个视频".
std::string countText(std::int64_t n) { return "共" + std::to_string(n) + "个视频"; }

// Counts UTF-8 code points by skipping continuation bytes (top bits 10). For example, "正在下载" is 12
// bytes but counts as 4. valueForCell passes this count as the colored run's length.
std::size_t characterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

// ---------------------------------------------------------------- LocalFolderCell

std::shared_ptr<LocalFolderCell> LocalFolderCell::create(const std::string& reuseIdentifier) {
    // The constructor is protected and View is a friend, so cells are made through View::make.
    // cellsetup must run once before valueForCell touches any subview.
    auto cell = View::make<LocalFolderCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->cellsetup();
    return cell;
}

// Grey 12-point label; it is used for the subtitle.
std::shared_ptr<Label> LocalFolderCell::createLB() {
    auto label = View::newAutoLayoutView<Label>();
    label->setTextColor(kGreyText);
    label->setFont(Font::systemFontOfSize(12));
    return label;
}

// White, grey-bordered view; two of them sit behind the poster as a stacked-card backdrop.
std::shared_ptr<View> LocalFolderCell::createLayer() {
    auto v = View::newAutoLayoutView<View>();
    v->setBackgroundColor(Color::white());
    v->layer().setBorderWidth(1.0);
    v->layer().setBorderColor(Color::rgb255(200, 200, 200));
    return v;
}

// Builds the subviews and constraints once per cell. The preferred width W - 98 equals the fixed
// horizontal parts of the row: 10 + 43 + 10 before the title and 10 + 15 + 10 after it.
void LocalFolderCell::cellsetup() {
    const double W = Screen::mainScreen().uprightWidth();
    view_poster_ = View::newAutoLayoutView<View>();
    view_layer1_ = createLayer();
    view_layer2_ = createLayer();
    img_poster_ = View::newAutoLayoutView<ImageView>();
    // Added back to front: view_layer2_ lowest, view_layer1_ above it, and the poster image on
    // top.
    view_poster_->addSubview(view_layer2_);
    view_poster_->addSubview(view_layer1_);
    view_poster_->addSubview(img_poster_);

    lb_title_ = View::newAutoLayoutView<Label>();
    lb_title_->setFont(Font::systemFontOfSize(14));
    lb_title_->setTextColor(Color::rgb255(68, 68, 68));
    lb_title_->setPreferredMaxLayoutWidth(W - 98);

    lb_sub_title_ = createLB();
    lb_sub_title_->setPreferredMaxLayoutWidth(W - 98);
    lb_sub_title_->setLineBreakMode(LineBreakMode::TruncatingMiddle);

    view_line_ = View::newAutoLayoutView<View>();
    // A 0.6-point full-width line drawn as a sublayer; the view itself is 1 point high through the
    // constraints.
    view_line_->layer().addSublayer(CommonFunction::layerBorder(Rect(0, 0, W, 0.6), Color::rgb255(199, 199, 204)));

    img_arrow_ = View::newAutoLayoutView<ImageView>();
    img_arrow_->setImage(Image::named("arrow_right"));

    auto& content = *contentView();
    for (const auto& v : std::vector<std::shared_ptr<View>>{view_poster_, lb_title_, lb_sub_title_, img_arrow_, view_line_})
        content.addSubview(v);

    const LayoutViews views{{"view_poster", view_poster_}, {"lb_title", lb_title_}, {"lb_sub_title", lb_sub_title_},
                            {"img_arrow", img_arrow_},     {"view_line", view_line_}, {"img_poster", img_poster_},
                            {"view_layer1", view_layer1_}, {"view_layer2", view_layer2_}};
    // Vertically these add up to 10 + 60 + 10 + 1 = 81, the value customHeight returns; changing
    // one needs the other changed too.
    const LayoutMetrics metrics{{"kPadding", 10}, {"poster_w", 43}, {"poster_h", 60}, {"line_h", 1}, {"arrow_size", 15}};
    auto add = [&](View& to, const char* format) {
        to.addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, metrics, views));
    };
    // Horizontal chain; the title takes whatever width the 98 fixed points leave.
    add(content, "|-kPadding-[view_poster(==poster_w)]-kPadding-[lb_title]-kPadding-[img_arrow(==arrow_size)]-kPadding-|");
    // The poster, its padding and the bottom line define the cell's whole height.
    add(content, "V:|-kPadding-[view_poster(==poster_h)]-kPadding-[view_line(==line_h)]|");
    add(content, "|[view_line]|");
    add(*view_poster_, "|[img_poster]|");
    add(*view_poster_, "V:|[img_poster]|");
    using A = LayoutAttribute;
    auto pin = [&](View& to, const std::shared_ptr<View>& a, A attr, const std::shared_ptr<View>& b, A battr,
                   double constant) {
        to.addConstraint(LayoutConstraint::constraintWithItem(a, attr, LayoutRelation::Equal, b, battr, 1, constant));
    };
    // Each backing view has the poster's size but is shifted right and down, view_layer1_ by 2
    // points and view_layer2_ by 4, so their edges show behind the poster.
    for (auto [layer, offset] : {std::pair{view_layer1_, 2.0}, std::pair{view_layer2_, 4.0}}) {
        pin(*view_poster_, layer, A::Width, view_poster_, A::Width, 0);
        pin(*view_poster_, layer, A::Height, view_poster_, A::Height, 0);
        pin(*view_poster_, layer, A::Leading, view_poster_, A::Leading, offset);
        pin(*view_poster_, layer, A::Bottom, view_poster_, A::Bottom, offset);
    }
    // The title is 16 points high and top-aligned with the poster. The subtitle sits 10 points
    // below it with the same leading and trailing edges.
    pin(content, lb_title_, A::Height, nullptr, A::NotAnAttribute, 16);
    pin(content, lb_title_, A::Top, view_poster_, A::Top, 0);
    pin(content, lb_sub_title_, A::Top, lb_title_, A::Bottom, 10);
    pin(content, lb_sub_title_, A::Leading, lb_title_, A::Leading, 0);
    pin(content, lb_sub_title_, A::Trailing, lb_title_, A::Trailing, 0);
    // The arrow is 15 points square, its width coming from arrow_size, and is centered vertically
    // in the content view.
    pin(content, img_arrow_, A::Height, nullptr, A::NotAnAttribute, 15);
    pin(content, img_arrow_, A::CenterY, contentView(), A::CenterY, 0);
}

// setIsCompleted must be called before this, because the chosen branch depends on it. A missing
// poster or title is passed on as an empty string, and the placeholder image stands in for the
// poster.
void LocalFolderCell::valueForCell(const VideoFolder& folder) {
    platform::images::ImageLoader::shared().setImage(img_poster_, folder.poster().value_or(""),
                                                     Image::named("poster_placeholder"));
    lb_title_->setText(folder.videoTitle().value_or(""));
    const std::string count = countText(folder.subCount());
    if (isCompleted_) {
        // Cells are reused, so a cell that last showed a colored status prefix has its runs
        // cleared here.
        lb_sub_title_->setColorRuns({});
        lb_sub_title_->setText(count);
        return;
    }
    std::string status;
    Color color = kGreyText;
    // Only kDownloading gets green. kWaiting gets its own text, and every other value, kPaused
    // included, shows the paused text in grey.
    switch (folder.downloadStatus()) {
    case LocalViewController::kDownloading:
        status = "正在下载";
        color = Color::rgb255(33, 188, 34);
        break;
    case LocalViewController::kWaiting:
        status = "等待下载";
        break;
    default:
        status = "已暂停下载";
        break;
    }
    // For example, "等待下载 (共3个视频)", with the run covering the first 4 characters.
    lb_sub_title_->setText(status + " (" + count + ")");
    lb_sub_title_->setColorRuns({ColorRun{0, characterCount(status), color}});
}

// ---------------------------------------------------------------- LocalViewController

LocalViewController::~LocalViewController() {
    // Clears the table's pointers back to this controller before it is destroyed.
    if (tb_local_) {
        tb_local_->setDataSource(nullptr);
        tb_local_->setDelegate(nullptr);
    }
}

long LocalViewController::selectedList() const {
    // Returns 0 until viewDidLoad has made the control, so early callers read the unfinished list.
    return seg_control_ && seg_control_->selectedSegmentIndex() == 1 ? 1 : 0;
}

void LocalViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double W = Screen::mainScreen().uprightWidth();
    // Every later method dereferences downloadCtrl_, so viewDidLoad must run before any of them.
    downloadCtrl_ = &DownloadControl::sharedInstance();
    downloadVideos_.clear();

    btn_edit_ = local_editing::installEditButton(*this, [this] { changeTableState(); });

    seg_control_ = View::newAutoLayoutView<platform::widgets::SegmentedControl>();
    seg_control_->setSectionTitles({"正在下载", "已完成"});
    seg_control_->setSelectedSegmentIndex(0);
    seg_control_->setBackgroundColor(Color::rgb255(239, 239, 239));
    seg_control_->setTitleTextStyle({Font::systemFontOfSize(14), Color::rgb255(96, 96, 96)});
    seg_control_->setSelectedTitleTextStyle({Font::systemFontOfSize(14), Color::rgb255(79, 159, 246)});
    seg_control_->setSelectionIndicator(platform::widgets::SelectionIndicator::Stripe);
    seg_control_->setSelectionIndicatorHeight(2.0);
    seg_control_->setSelectionIndicatorColor(Color::rgb255(79, 159, 246));
    seg_control_->setSelectionIndicatorEdgeInsets(EdgeInsets{0, 0, -1, 0});
    seg_control_->setDividerColor(kLineColor);
    // Two segments, each half the screen wide.
    seg_control_->setFixedSegmentWidth(W / 2);
    // A bottom line at y = 34 inside the 35-point-high control.
    seg_control_->layer().addSublayer(CommonFunction::layerBorder(Rect(0, 34, W, 0.6), kLineColor));
    seg_control_->addTarget(
        this,
        [this](Control& c) { event_change_list(static_cast<platform::widgets::SegmentedControl&>(c)); },
        ControlEvent::ValueChanged);

    btn_badge_ = Button::buttonWithType(ButtonType::Custom);
    // A 20-point circle (radius 10) near the control's right end. It stays hidden until addBadge
    // counts a finish.
    btn_badge_->setFrame(Rect(W - 30, 5, 20, 20));
    btn_badge_->layer().setCornerRadius(10);
    btn_badge_->setBackgroundColor(Color::rgb255(255, 0, 0));
    btn_badge_->setTitleColor(Color::white());
    btn_badge_->titleLabel().setFont(Font::systemFontOfSize(12));
    btn_badge_->setTitle("0");
    btn_badge_->setHidden(true);
    seg_control_->addSubview(btn_badge_);

    view_tip_ = View::newAutoLayoutView<View>();
    view_tip_->setBackgroundColor(Color::rgb255(239, 239, 239));
    view_tip_->layer().addSublayer(CommonFunction::layerBorder(Rect(0, 0, W, 0.6), kLineColor));
    lb_mem_ = View::newAutoLayoutView<Label>();
    lb_mem_->setTextColor(kGreyText);
    lb_mem_->setFont(Font::systemFontOfSize(12));
    lb_mem_->setTextAlignment(TextAlignment::Center);
    view_tip_->addSubview(lb_mem_);

    tb_local_ = View::newAutoLayoutView<TableView>();
    tb_local_->setDataSource(this);
    tb_local_->setDelegate(this);
    tb_local_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    CommonFunction::setExtraCellLineHidden(*tb_local_);

    view().addSubview(seg_control_);
    view().addSubview(view_tip_);
    view().addSubview(tb_local_);
    const LayoutViews views{{"topGuide", topLayoutGuide()}, {"seg_control", seg_control_},
                            {"tb_local", tb_local_},       {"view_tip", view_tip_},
                            {"lb_mem", lb_mem_}};
    // Stacks the control (35), the table (the rest) and the footer (30) below the top guide, all
    // with the same leading and trailing edges.
    view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:[topGuide][seg_control(==35)][tb_local][view_tip(==30)]|", AlignAllLeading | AlignAllTrailing, {}, views));
    view().addConstraints(LayoutConstraint::constraintsWithVisualFormat("|[view_tip]|", LayoutFormatNone, {}, views));
    view_tip_->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|-10-[lb_mem]-10-|", LayoutFormatNone, {}, views));
    view_tip_->addConstraint(LayoutConstraint::constraintWithItem(lb_mem_, LayoutAttribute::CenterY, LayoutRelation::Equal,
                                                                  view_tip_, LayoutAttribute::CenterY, 1, 0));
}

void LocalViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    logPageView(kPageName, true);
    // Cancels any earlier subscriptions so that viewDidAppear's new ones do not pile up.
    // viewWillDisappear leaves them in place, so finishes arriving while another screen covers
    // this one still reach downloadDone.
    stopObservingDownloadDone();
}

void LocalViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    observeDownloadDone();
    // Finishes that happened while no library was shown promoted nothing: fill the free places now.
    fillFreeDownloadPlaces();
    // Reads the list only after the free places are filled, so the shown states include any newly
    // started episodes.
    downloadInfo(selectedList());
    tb_local_->reloadData();
    // The one-shot timer fills the footer text on a zero delay instead of inside viewDidAppear.
    discLineTimer_.start(0, [this] { updateLocalDiscIntoLabel(); });
}

void LocalViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    logPageView(kPageName, false);
}

void LocalViewController::observeDownloadDone() {
    // The callbacks hold only a weak pointer, so they do nothing once the controller is gone. The
    // static cast relies on weak_from_this belonging to this controller.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    doneObservation_ = platform::NotificationCenter::defaultCenter().observe(
        "download_done", nullptr, [weakSelf](const platform::Notification& n) {
            if (auto self = std::static_pointer_cast<LocalViewController>(weakSelf.lock())) self->downloadDone(n);
        });
    stopObservation_ = platform::NotificationCenter::defaultCenter().observe(
        DownloadControl::kStoppedNotification, nullptr, [weakSelf](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<LocalViewController>(weakSelf.lock()))
                self->registryStopped();
        });
}

void LocalViewController::stopObservingDownloadDone() {
    doneObservation_.cancel();
    stopObservation_.cancel();
}

void LocalViewController::registryStopped() {
    // Only the unfinished list shows states, so the finished list is left alone.
    if (selectedList() != 0) return;
    // Each title's (videoId, status) is captured before and after the re-read. The table reloads
    // only when a pair differs, so a stop that changes nothing shown causes no reload.
    std::vector<std::pair<std::optional<std::string>, std::uint64_t>> before, after;
    for (const auto& f : downloadVideos_)
        before.emplace_back(f->videoId(), f->downloadStatus());
    downloadInfo(0);
    for (const auto& f : downloadVideos_)
        after.emplace_back(f->videoId(), f->downloadStatus());
    if (before != after) tb_local_->reloadData();
}

void LocalViewController::downloadInfo(long index) {
    // A nonzero index loads the finished titles, which carry no state, so the method returns right
    // after loading.
    downloadVideos_ = SqliteHandle::allVideoFolders(index != 0);
    if (index != 0) return;
    for (auto& folder : downloadVideos_) {
        // Each title starts as paused and stays so when no downloader matches its videoId.
        folder->setDownloadStatus(kPaused);
        for (const auto& [key, downloader] : downloadCtrl_->downloadVideos()) {
            if (!downloader || !downloader->videoCached()) continue;
            if (downloader->videoCached()->videoid() != folder->videoId()) continue;
            // A waiting match keeps scanning, and the first match that is not waiting sets
            // kDownloading and stops. A title with one waiting and one running episode is
            // therefore downloading, whichever comes first.
            if (downloader->isWaiting()) {
                folder->setDownloadStatus(kWaiting);
            } else {
                folder->setDownloadStatus(kDownloading);
                break;
            }
        }
    }
}

void LocalViewController::updateLocalDiscIntoLabel() {
    const std::int64_t total = downloadCtrl_->allDownloadSize();
    // Totals under 1024 bytes show as "0" instead of going through the formatter.
    const std::string size = total < 1024 ? "0" : CommonFunction::formartFileSize(total);
    lb_mem_->setText("下载占用" + size + "，剩余空间" + CommonFunction::deviceFreeSpace());
}

void LocalViewController::event_change_list(platform::widgets::SegmentedControl& control) {
    // Opening the finished list counts as seeing the finishes, so the badge is reset to "0" and
    // hidden.
    if (control.selectedSegmentIndex() == 1) {
        btn_badge_->setTitle("0");
        btn_badge_->setHidden(true);
    }
    downloadInfo(selectedList());
    tb_local_->reloadData();
}

void LocalViewController::downloadDone(const platform::Notification& notification) {
    // The badge counts every finish, whichever list is shown.
    addBadge();
    if (auto finished = VideoDownloader::videoCachedFromNotification(notification); finished && finished->m3u8UrlMd5())
        downloadCtrl_->cancelDownload(*finished->m3u8UrlMd5());
    downloadNext();
    downloadInfo(selectedList());
    tb_local_->reloadData();
    discLineTimer_.start(0, [this] { updateLocalDiscIntoLabel(); });
}

void LocalViewController::addBadge() {
    // A title that does not parse leaves n at 0, which gives "1". Otherwise the count goes up by
    // one, e.g. "3" becomes "4".
    const std::string title = btn_badge_->titleForState(ControlStateNormal);
    long n = 0;
    std::from_chars(title.data(), title.data() + title.size(), n);
    btn_badge_->setTitle(n != 0 ? std::to_string(n + 1) : "1");
    btn_badge_->setHidden(false);
}

void LocalViewController::downloadNext() {
    // Promotes at most one downloader, and only when the next one has a record with an m3u8 MD5
    // key to add it by.
    if (auto d = downloadCtrl_->nextDownloader(); d && d->videoCached() && d->videoCached()->m3u8UrlMd5())
        downloadCtrl_->addDownloadWithM3u8Md5(*d->videoCached()->m3u8UrlMd5());
}

void LocalViewController::fillFreeDownloadPlaces() {
    // For example, with a limit of 2, one active and three waiting, one promotion raises the
    // active count to 2 and the next pass returns.
    const std::int64_t limit = DownloadControl::downloadNums();
    // Each promotion either starts a waiting episode or leaves it waiting; stop when one does not run.
    for (std::size_t guard = downloadCtrl_->downloadVideos().size(); guard > 0; --guard) {
        if (downloadCtrl_->activeCount() >= limit) return;
        auto d = downloadCtrl_->nextDownloader();
        if (!d || !d->videoCached() || !d->videoCached()->m3u8UrlMd5()) return;
        const std::string key = *d->videoCached()->m3u8UrlMd5();
        downloadCtrl_->addDownloadWithM3u8Md5(key);
        auto now = downloadCtrl_->downloadVideos().find(key);
        // Stops when the promoted key is absent from the control's map or its downloader is still
        // waiting, since another pass would pick the same one.
        if (now == downloadCtrl_->downloadVideos().end() || !now->second || now->second->isWaiting()) return;
    }
}

void LocalViewController::changeTableState() {
    // Flips inEdit_ and updates the edit button and the table's editing mode together.
    local_editing::toggle(inEdit_, *btn_edit_, *tb_local_);
}

int LocalViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(downloadVideos_.size());
}

std::optional<double> LocalViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    // The fixed 81 points match the cell's vertical constraints.
    return LocalFolderCell::customHeight();
}

std::shared_ptr<TableViewCell> LocalViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<LocalFolderCell>(table.dequeueReusableCellWithIdentifier("LOCAL_CELL"));
    if (!cell) cell = LocalFolderCell::create("LOCAL_CELL");
    // Set before valueForCell, which picks its layout from it.
    cell->setIsCompleted(selectedList() == 1);
    if (path.row >= 0 && path.row < static_cast<int>(downloadVideos_.size()) && downloadVideos_[path.row])
        cell->valueForCell(*downloadVideos_[path.row]);
    return cell;
}

void LocalViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(downloadVideos_.size())) return;
    // Passes the tapped title and which list it came from to the episode screen.
    performSegueWithIdentifier("toLocalSub",
                               LocalSubHandover{.vFolder = downloadVideos_[path.row], .isCompleted = selectedList() == 1});
}

void LocalViewController::tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle, IndexPath path) {
    if (path.row < 0 || path.row >= static_cast<int>(downloadVideos_.size())) return;
    const auto folder = downloadVideos_[path.row];
    if (!folder || !folder->videoId()) return;
    // Loads every episode of the title from the list now shown.
    const auto episodes = SqliteHandle::downloadVideosByViewId(folder->videoId(), selectedList() == 1).videos;
    for (const auto& episode : episodes) {
        if (!episode || !episode->site() || !episode->videoid() || !episode->number()) continue;
        downloadCtrl_->removeVideoBySite(*episode->site(), *episode->videoid(), *episode->number());
        // A row without its key parts deletes nothing: an empty key would empty the whole history.
        SqliteHandle::removeHistory(CommonFunction::m3u8MD5(*episode->videoid(), *episode->site(), *episode->number()));
    }
    // The row leaves downloadVideos_ before deleteRowsAtIndexPaths, so the row count the table
    // asks for afterwards already matches.
    downloadVideos_.erase(downloadVideos_.begin() + path.row);
    table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
    // Re-reads the states, then promotes a waiting episode in case the deleted title had a running
    // one.
    downloadInfo(selectedList());
    downloadNext();
}
