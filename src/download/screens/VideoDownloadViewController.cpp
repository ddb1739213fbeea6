/*
 * Lets the user pick a source site and a definition for a title, then tap an episode in a grid to
 * add it to DownloadControl. receiveHandover fills the title, sites and site names before
 * viewDidLoad; viewDidLoad then picks the first site, flattens that site's episode pages into
 * subMovies_ and builds the views. An episode downloads either directly from its own addresses
 * (directRecord) or, for search episodes, from an address that M3u8Parser finds on its page
 * (m3u8ParseDidCompleted). Both paths hand a VideoCached record to DownloadControl and end in
 * addDownloadFinished, which hides the mask shown at the start. leave drops the menus and stops
 * the parser when the screen is popped or dismissed.
 */
#include "download/VideoDownloadViewController.h"

#include <algorithm>
#include <cstdio>

#include "core/CommonFunction.h"
#include "core/PageFetchSites.h"
#include "core/SiteInfo.h"
#include "core/VideoCached.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/DownloadControl.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

namespace {

// Grid metrics shared by the item size, section insets and spacing methods.
constexpr double kCellHeight = 38;
constexpr double kSideInset = 15;
constexpr double kItemSpacing = 15;
constexpr double kLineSpacing = 12;

Color grey(int level) {
    return Color::rgb255(level, level, level);
}

// Titles shown one episode to a line.
bool listsOneColumn(const VideoInfo* info) {
    // A missing info or vtype gives an empty string, which lays out four columns.
    const std::string vtype = info ? info->vtype().value_or("") : "";
    return vtype == "movie" || vtype == "tv";
}

// The episode's addresses by definition, when it has them as a dictionary.
const platform::Json* playUrls(const VideoPlay& episode) {
    // A play_urls value that is not a JSON object counts as absent, and the episode then uses its
    // single m3u8 address.
    const auto& urls = episode.play_urls();
    return urls && urls->is_object() ? &*urls : nullptr;
}

std::optional<std::string> playUrl(const VideoPlay& episode, const std::string& key) {
    const platform::Json* urls = playUrls(episode);
    if (!urls) return std::nullopt;
    auto it = urls->find(key);
    // A missing key, a value that is not a string and an empty string all give nullopt.
    if (it == urls->end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// The episode's folder name; only episodes with a whole number get this far.
std::string numberText(const VideoPlay& episode) {
    // Casts the whole number to long, e.g. 12 gives "12". The 0 fallback is never reached by the
    // callers, which check wholeNumber first.
    return std::to_string(static_cast<long>(episode.wholeNumber().value_or(0)));
}

} // namespace

std::string VideoDownloadViewController::definitionName(const std::string& key) {
    // Linear search over kDefinitions; an unknown key gives an empty name.
    for (const auto& d : kDefinitions)
        if (key == d.key) return d.name;
    return "";
}

VideoDownloadViewController::~VideoDownloadViewController() {
    // The grid may outlive the screen (a cell or an animation can hold it): it must not call back.
    if (cv_submovies_) {
        cv_submovies_->setDataSource(nullptr);
        cv_submovies_->setDelegate(nullptr);
    }
}

void VideoDownloadViewController::receiveHandover(const DownloadHandover& handover) {
    // viewDidLoad reads sites_ and sitesTitle_, so the handover must arrive before the view loads.
    setVideoInfo(handover.videoInfo);
    setCurrentSite(handover.currentSite);
    setSites(handover.sites);
    setSitesTitle(handover.sitesTitle);
}

void VideoDownloadViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // A title without sites has nothing to pick; the screen stays empty.
    currentSite_ = sites_.empty() ? nullptr : sites_.front();
    subMovies_.clear();
    rebuildSiteMovives();
    viewSetup();
}

void VideoDownloadViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Runs leave only when the screen goes away for good, not when another screen covers it.
    if (isMovingFromParentViewController() || isBeingDismissed()) leave();
}

void VideoDownloadViewController::leave() {
    // Each menu is taken out of the view and dropped, and a null menu is skipped.
    for (auto* menu : {&siteMenu_, &definitionMenu_}) {
        if (!*menu) continue;
        (*menu)->removeFromSuperview();
        menu->reset();
    }
    if (parser_) {
        parser_->stopParse();
        // Stops the page search and clears its delegate, so no late result calls
        // m3u8ParseDidCompleted.
        parser_->setDelegate({});
    }
    hideMask();
}

double VideoDownloadViewController::screenWidth() const {
    return Screen::mainScreen().uprightWidth();
}

void VideoDownloadViewController::rebuildSiteMovives() {
    subMovies_.clear();
    canChangeDefinition_ = false;
    if (currentSite_ && currentSite_->siteSubMovies()) {
        // Pages and episodes that are null are skipped.
        for (const auto& page : *currentSite_->siteSubMovies()) {
            if (!page || !page->subMovies()) continue;
            for (const auto& episode : *page->subMovies())
                if (episode) subMovies_.push_back(episode);
        }
        // The stable sort keeps the page order for episodes with equal numbers.
        std::stable_sort(subMovies_.begin(), subMovies_.end(),
                         [](const auto& a, const auto& b) { return a->number() < b->number(); });
    }
    // Definitions are offered when at least one episode has a dictionary of addresses.
    canChangeDefinition_ = std::any_of(subMovies_.begin(), subMovies_.end(),
                                       [](const auto& e) { return playUrls(*e) != nullptr; });
    // On the first call from viewDidLoad btn_definition_ does not exist yet, so viewSetup applies
    // its hidden state and title again.
    if (btn_definition_) btn_definition_->setHidden(!canChangeDefinition_);
    if (!canChangeDefinition_) {
        if (definitionMenu_) definitionMenu_->removeFromSuperview();
        definitionMenu_.reset();
        return;
    }
    // The menu is rebuilt on every site change, so switching sites resets the definition to the
    // default.
    currentDefinitionKey_ = kDefaultDefinitionKey;
    std::vector<std::string> names;
    for (const auto& d : kDefinitions)
        names.emplace_back(d.name);
    definitionMenu_ = MultipleItemMenu::init(viewPtr(), "选择清晰度下载");
    definitionMenu_->buildView(names);
    definitionMenu_->setSelectedIndex(1);
    // The menu gets a shared pointer to this controller as its delegate and reports picks to
    // menuItemDidClick.
    definitionMenu_->setDelegate(std::dynamic_pointer_cast<VideoDownloadViewController>(shared_from_this()));
    showDefinitionName();
}

void VideoDownloadViewController::showDefinitionName() {
    if (btn_definition_) btn_definition_->setTitle(definitionName(currentDefinitionKey_));
}

void VideoDownloadViewController::viewSetup() {
    auto self = std::dynamic_pointer_cast<VideoDownloadViewController>(shared_from_this());

    view_header_ = View::newAutoLayoutView<View>();
    view_header_->setBackgroundColor(grey(236));
    view().addSubview(view_header_);

    lb_source_ = View::newAutoLayoutView<Label>();
    lb_source_->setFont(Font::systemFontOfSize(13));
    lb_source_->setText("选择下载来源：");
    lb_source_->setTextColor(grey(68));
    view_header_->addSubview(lb_source_);

    btn_source_ = View::newAutoLayoutView<Button>();
    btn_source_->titleLabel().setFont(Font::systemFontOfSize(13));
    btn_source_->setTitleColor(Color::rgb255(86, 181, 59));
    btn_source_->setTitle(currentSite_ ? currentSite_->title().value_or("") : "");
    btn_source_->addTarget(
        this, [this](Control&) { showSiteMenu(); }, ControlEvent::TouchUpInside);
    // With fewer than two sites there is no menu and no arrow, and showSiteMenu does nothing.
    if (sites_.size() >= 2) {
        siteMenu_ = MultipleItemMenu::init(viewPtr(), "请选视频来源");
        siteMenu_->buildView(sitesTitle_);
        siteMenu_->setDelegate(self);
        btn_source_->setImage(Image::named("icon_arrow_drop_down_green"));
        btnSourceEdgeInsets();
    }
    view_header_->addSubview(btn_source_);

    btn_definition_ = View::newAutoLayoutView<Button>();
    btn_definition_->setTitleColor(grey(68));
    btn_definition_->titleLabel().setFont(Font::systemFontOfSize(13));
    btn_definition_->setImage(Image::named("player_arrow_drop_down"));
    btn_definition_->setImageAfterTitle();
    // Repeats what rebuildSiteMovives could not do while the button was null.
    showDefinitionName();
    btn_definition_->addTarget(
        this, [this](Control&) { event_touch_changeDefinition(); }, ControlEvent::TouchUpInside);
    btn_definition_->setHidden(!canChangeDefinition_);
    view_header_->addSubview(btn_definition_);

    // Item sizes, insets and spacing come from the flow-layout delegate methods below.
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    cv_submovies_ = View::newAutoLayoutView<CollectionView>();
    cv_submovies_->setCollectionViewLayout(layout);
    cv_submovies_->setBackgroundColor(Color::white());
    cv_submovies_->setDataSource(this);
    cv_submovies_->setDelegate(this);
    cv_submovies_->registerClass<CollectionViewCell>(kCellIdentifier);
    view().addSubview(cv_submovies_);

    const LayoutViews views{{"topGuide", topLayoutGuide()},  {"view_header", view_header_},
                            {"cv_submovies", cv_submovies_}, {"lb_source", lb_source_},
                            {"btn_source", btn_source_},     {"btn_definition", btn_definition_}};
    const LayoutMetrics metrics{{"m_w", screenWidth()}};
    for (const char* format :
         {"|[view_header(==m_w)]|", "|[cv_submovies]|", "V:[topGuide][view_header(==40)][cv_submovies]|"})
        view().addConstraints(
            LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, metrics, views));
    // Header row: the label, 3 points, the source button, a gap of at least 50, and the 60-point
    // definition button, all centered on one line.
    view_header_->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-10-[lb_source]-3-[btn_source]-(>=50)-[btn_definition(==60)]-10-|", AlignAllCenterY, metrics,
        views));
    // Centers the source button vertically in the header, and AlignAllCenterY lines the other two
    // items up with it.
    view_header_->addConstraint(LayoutConstraint::constraintWithItem(btn_source_, LayoutAttribute::CenterY,
                                                                     LayoutRelation::Equal, view_header_,
                                                                     LayoutAttribute::CenterY, 1, 0));

    cv_submovies_->reloadData();
}

void VideoDownloadViewController::btnSourceEdgeInsets() {
    if (btn_source_) btn_source_->setImageAfterTitle(); // title left, arrow right
}

void VideoDownloadViewController::showSiteMenu() {
    if (sites_.size() < 2 || !siteMenu_) return;
    siteMenu_->show();
}

void VideoDownloadViewController::event_touch_changeDefinition() {
    if (definitionMenu_) definitionMenu_->show();
}

void VideoDownloadViewController::menuItemDidClick(MultipleItemMenu& menu, unsigned index) {
    // Menus are told apart by pointer.
    if (siteMenu_ && &menu == siteMenu_.get()) {
        if (index >= sites_.size()) return;
        currentSite_ = sites_[index];
        // Choosing a site rebuilds the episode list, which also resets the definition.
        rebuildSiteMovives();
        if (btn_source_) btn_source_->setTitle(currentSite_ ? currentSite_->title().value_or("") : "");
        btnSourceEdgeInsets();
    } else if (definitionMenu_ && &menu == definitionMenu_.get()) {
        if (index >= std::size(kDefinitions)) return;
        // Only the key changes; the cells re-judge each episode against it when the grid reloads.
        currentDefinitionKey_ = kDefinitions[index].key;
        showDefinitionName();
    }
    if (cv_submovies_) cv_submovies_->reloadData();
}

// --- grid

std::optional<platform::Size> VideoDownloadViewController::collectionViewLayoutSizeForItemAtIndexPath(
    CollectionView&, CollectionViewFlowLayout&, IndexPath) {
    // For example, with a width of 375 and four columns, (375 - 15 × 3 - 2 × 15) / 4 = 75. One
    // column gives 375 - 30 = 345.
    const double n = listsOneColumn(videoInfo_.get()) ? 1 : 4;
    return platform::Size{(screenWidth() - kItemSpacing * (n - 1) - 2 * kSideInset) / n, kCellHeight};
}

std::optional<EdgeInsets>
VideoDownloadViewController::collectionViewLayoutInsetForSectionAtIndex(CollectionView&,
                                                                        CollectionViewFlowLayout&, int) {
    return EdgeInsets{8, kSideInset, 15, kSideInset};
}

std::optional<double>
VideoDownloadViewController::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout&, int) {
    return kItemSpacing;
}

std::optional<double> VideoDownloadViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout&, int) {
    return kLineSpacing;
}

int VideoDownloadViewController::collectionViewNumberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(subMovies_.size());
}

bool VideoDownloadViewController::definitionDownload(const VideoPlay& episode,
                                                     const std::string& definitionKey) {
    // An episode without a dictionary always qualifies; one with a dictionary needs a non-empty
    // address for the key.
    return !playUrls(episode) || playUrl(episode, definitionKey).has_value();
}

bool VideoDownloadViewController::isEnabled(const VideoPlay& episode) {
    // Reads the flag that definitionDownload's result was stored in, so callers must set it first
    // for the current definition.
    return (episode.downloadMethod() != 0 || episode.allow_mp4download()) && episode.definitionDownload();
}

std::shared_ptr<CollectionViewCell>
VideoDownloadViewController::collectionViewCellForItemAtIndexPath(CollectionView& grid, IndexPath path) {
    auto cell = grid.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path);
    cell->layer().setBorderWidth(0.6);
    cell->layer().setBorderColor(Color::rgb255(218, 222, 218));
    cell->layer().setCornerRadius(2);

    // The label is created once per cell, found again by its tag on reuse, and sized from the
    // cell's bounds at creation. The one-column styling is applied only at that point.
    auto label = std::dynamic_pointer_cast<Label>(cell->viewWithTag(kCellLabelTag));
    if (!label) {
        label = View::make<Label>(cell->bounds());
        label->setFont(Font::systemFontOfSize(13));
        label->setTag(kCellLabelTag);
        if (listsOneColumn(videoInfo_.get())) {
            Rect inset = cell->bounds();
            label->setFrame(Rect(inset.x() + 10, inset.y(), inset.width() - 20, inset.height()));
            cell->layer().setBorderWidth(0.6);
            cell->layer().setBorderColor(Color::rgb255(220, 220, 230));
            cell->layer().setShadowOpacity(0.1);
            cell->layer().setShadowOffset({0, 1});
        } else {
            label->setTextAlignment(TextAlignment::Center);
        }
        label->setLineBreakMode(LineBreakMode::TruncatingMiddle);
        cell->addSubview(label);
    }

    // An index outside the list returns the cell with its frame styling but leaves its text and
    // colors as they were.
    if (path.row < 0 || path.row >= static_cast<int>(subMovies_.size())) return cell;
    VideoPlay& episode = *subMovies_[static_cast<size_t>(path.row)];
    // Stores the result on the episode; isEnabled reads it back just after.
    episode.setDefinitionDownload(definitionDownload(episode, currentDefinitionKey_));
    const bool enabled = isEnabled(episode);
    // Disabled episodes are drawn in pale grey on a lighter background but are still listed.
    label->setTextColor(grey(enabled ? 68 : 229));
    cell->setBackgroundColor(enabled ? Color::rgb255(237, 239, 237) : Color::rgb255(248, 249, 248));
    label->setText(episode.title().value_or(""));
    return cell;
}

void VideoDownloadViewController::collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath path) {
    if (path.row < 0 || path.row >= static_cast<int>(subMovies_.size())) return;
    auto episode = subMovies_[static_cast<size_t>(path.row)];
    // Judged by the definition chosen now, whether or not the cell was drawn since.
    episode->setDefinitionDownload(definitionDownload(*episode, currentDefinitionKey_));
    if (!isEnabled(*episode)) return;
    downloadVideo(episode);
}

// --- adding an episode

void VideoDownloadViewController::downloadVideo(const std::shared_ptr<VideoPlay>& episode) {
    if (!episode) return;
    // The network setting is checked before anything else, and a refusal shows an alert without
    // adding anything.
    if (!DownloadControl::canPlayDownloadByNetworkConfigure()) {
        AlertView::create("提示", "当前设置不允许非wifi环境下观看或下载视频，请更改设置", nullptr,
                          std::string("知道了"))
            ->show();
        return;
    }
    // Method 1 or an allowed MP4 goes the direct way. Method 3 searches the episode's page. Any
    // other method does nothing.
    const bool direct = episode->downloadMethod() == 1 || episode->allow_mp4download();
    const bool search = !direct && episode->downloadMethod() == 3;
    // An added episode needs a number of its own: its folder and its key are named by it.
    if ((direct || search) && !episode->wholeNumber()) {
        showHud(kFailedText, view());
        return;
    }
    if (direct) {
        // The mask stays up until addDownloadFinished hides it.
        showMask(kStartingText, true);
        auto self = std::dynamic_pointer_cast<VideoDownloadViewController>(shared_from_this());
        DownloadControl::sharedInstance().addDownload(directRecord(*episode), self);
    } else if (search) {
        startPageSearch(episode);
    }
}

std::shared_ptr<VideoCached> VideoDownloadViewController::directRecord(const VideoPlay& episode) const {
    auto record = std::make_shared<VideoCached>();
    record->setVideoid(videoInfo_ ? videoInfo_->vid() : std::nullopt);
    record->setVideoTitle(videoInfo_ ? videoInfo_->title() : std::nullopt);
    record->setNumber(numberText(episode));
    record->setSite(currentSite_ ? currentSite_->site() : std::nullopt);
    const std::string title = episode.title().value_or("");
    // The definition address is used only when definitions are offered and this episode has a
    // dictionary. A numeric title such as "5" then shows as "第5集" followed by the definition's
    // name in brackets.
    if (canChangeDefinition_ && playUrls(episode)) {
        record->setM3u8Url(playUrl(episode, currentDefinitionKey_));
        const std::string shown = CommonFunction::isPureInt(title) ? "第" + title + "集" : title;
        record->setNumberTitle(shown + "(" + definitionName(currentDefinitionKey_) + ")");
    } else {
        // Without a dictionary, the episode's own m3u8 address and title are used.
        record->setM3u8Url(episode.m3u8());
        record->setNumberTitle(episode.title());
    }
    record->setPlayUrl(episode.vodurl());
    record->setIsMp4(episode.allow_mp4download());
    record->setPoster(videoInfo_ ? videoInfo_->poster() : std::nullopt);
    return record;
}

void VideoDownloadViewController::startPageSearch(const std::shared_ptr<VideoPlay>& episode) {
    // The parser is created once and reused for later searches. parserVideoPlay_ remembers which
    // episode the result belongs to.
    showMask(kStartingText, true);
    parserVideoPlay_ = episode;
    if (!parser_) {
        parser_ = M3u8Parser::create();
        parser_->setDelegate(std::dynamic_pointer_cast<VideoDownloadViewController>(shared_from_this()));
    }
    parser_->setPageUrl(episode->vodurl());
    parser_->setSpecialJS(currentSite_ ? currentSite_->excute_js() : std::nullopt);
    parser_->setSpecialUA(currentSite_ ? currentSite_->excute_ua() : std::nullopt);
    // Sites listed in PageFetchSites have their page HTML loaded.
    parser_->setLoadHtml(currentSite_ && PageFetchSites::contains(currentSite_->site().value_or("")));
    parser_->startParse();
}

void VideoDownloadViewController::m3u8ParseDidCompleted(M3u8Parser& parser,
                                                        const std::optional<std::string>& errorInfo) {
    const std::string found = parser.resultUrl().value_or("");
    // An error, an empty result or no remembered episode ends the search with the failure message.
    if (errorInfo || found.empty() || !parserVideoPlay_) {
        hideMask();
        showHud(kFailedText, view());
        return;
    }
    const VideoPlay& episode = *parserVideoPlay_;
    std::string address = found;
    // Redirecting sites turn the found address into a resolver request built from the episode's
    // vid and the app's short version.
    if (currentSite_ && currentSite_->redirect())
        address = M3u8Parser::resolverRequestUrl(found, episode.vid().value_or(""),
                                                 platform::Device::current().shortVersion());
    auto record = std::make_shared<VideoCached>();
    record->setVideoid(videoInfo_ ? videoInfo_->vid() : std::nullopt);
    record->setVideoTitle(videoInfo_ ? videoInfo_->title() : std::nullopt);
    record->setNumber(numberText(episode));
    record->setNumberTitle(episode.title());
    record->setSite(currentSite_ ? currentSite_->site() : std::nullopt);
    record->setM3u8Url(address);
    record->setPlayUrl(episode.vodurl());
    record->setPoster(videoInfo_ ? videoInfo_->poster() : std::nullopt);
    // A searched address is always recorded as not MP4.
    record->setIsMp4(false);
    DownloadControl::sharedInstance().addDownload(
        record, std::dynamic_pointer_cast<VideoDownloadViewController>(shared_from_this()));
}

void VideoDownloadViewController::addDownloadFinished(VideoDownloader*,
                                                      const std::optional<DownloadError>& error) {
    // Ends both the direct and the search path. An error is written to stderr and shown, and
    // success shows the added text.
    hideMask();
    if (error) {
        std::fprintf(stderr, "%s\n", error->localizedDescription.c_str());
        showHud(error->localizedDescription, view());
    } else {
        showHud(kAddedText, view());
    }
}
