// The screen on which the user picks episodes of a title to download: a header row with the source
// site and, where the site has several definitions, the definition; below it the site's episodes
// in a grid, greyed out where an episode cannot be downloaded. A tap checks the Wi-Fi policy,
// builds the episode's download record by its download method (searching the episode's page for
// the stream address first where it has none) and hands it to the download registry, whose answer
// comes back as a toast.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/M3u8Parser.h"
#include "download/VideoDownloader.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "frame/MultipleItemMenu.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"

class SiteInfo;
class VideoCached;
class VideoInfo;
class VideoPlay;

class VideoDownloadViewController : public BaseViewController,
                                    public platform::ui::HandoverReceiver<DownloadHandover>,
                                    public platform::ui::CollectionViewDataSource,
                                    public platform::ui::CollectionViewDelegateFlowLayout,
                                    public MultipleMenuDelegate,
                                    public AddDownloadDelegate,
                                    public M3u8ParserDelegate {
  public:
    std::string className() const override { return "VideoDownloadViewController"; }

    static constexpr const char* kCellIdentifier = "DownloadCellIdentifier";
    static constexpr int kCellLabelTag = 1;
    static constexpr const char* kStartingText = "启动下载中";
    static constexpr const char* kAddedText = "已经添加到下载队列，请在“本地”中查看";
    static constexpr const char* kFailedText = "下载失败，请重新尝试或切换来源站点";

    // The definitions a title may offer, in the order of the definition menu's rows.
    struct Definition {
        const char* key;
        const char* name;
    };
    static constexpr Definition kDefinitions[] = {{"320", "流畅"}, {"720", "高清"}, {"1080", "原画"}};
    static constexpr const char* kDefaultDefinitionKey = "720";
    // The name of a definition key ("" for a key that is none of them).
    static std::string definitionName(const std::string& key);

    ~VideoDownloadViewController() override;

    void receiveHandover(const DownloadHandover& handover) override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void viewSetup();
    void btnSourceEdgeInsets();
    void rebuildSiteMovives();
    void event_touch_changeDefinition();
    void showSiteMenu();
    void downloadVideo(const std::shared_ptr<VideoPlay>& episode);

    // Whether an episode can be added under a definition: it has no separate definitions, or it has
    // an address for that one.
    static bool definitionDownload(const VideoPlay& episode, const std::string& definitionKey);
    // Whether a tap on the episode's cell leads anywhere: some download method or the MP4
    // permission, and the chosen definition.
    static bool isEnabled(const VideoPlay& episode);
    // The record of an episode that is added as it stands (download method 1 or an MP4).
    std::shared_ptr<VideoCached> directRecord(const VideoPlay& episode) const;

    // M3u8ParserDelegate
    void m3u8ParseDidCompleted(M3u8Parser& parser, const std::optional<std::string>& errorInfo) override;
    // AddDownloadDelegate
    void addDownloadFinished(VideoDownloader* downloader, const std::optional<DownloadError>& error) override;
    // MultipleMenuDelegate
    void menuItemDidClick(MultipleItemMenu& menu, unsigned index) override;

    // Grid
    std::optional<platform::Size>
    collectionViewLayoutSizeForItemAtIndexPath(platform::ui::CollectionView&,
                                               platform::ui::CollectionViewFlowLayout&,
                                               platform::ui::IndexPath) override;
    std::optional<platform::ui::EdgeInsets>
    collectionViewLayoutInsetForSectionAtIndex(platform::ui::CollectionView&,
                                               platform::ui::CollectionViewFlowLayout&, int) override;
    std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&, int) override;
    std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&, int) override;
    int collectionViewNumberOfItemsInSection(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell>
    collectionViewCellForItemAtIndexPath(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    void collectionViewDidSelectItemAtIndexPath(platform::ui::CollectionView&,
                                                platform::ui::IndexPath) override;

    // --- properties
    const std::vector<std::shared_ptr<VideoPlay>>& subMovies() const { return subMovies_; }
    void setSubMovies(std::vector<std::shared_ptr<VideoPlay>> v) { subMovies_ = std::move(v); }
    std::shared_ptr<M3u8Parser> parser() const { return parser_; }
    void setParser(std::shared_ptr<M3u8Parser> p) { parser_ = std::move(p); }
    std::shared_ptr<VideoPlay> parserVideoPlay() const { return parserVideoPlay_; }
    void setParserVideoPlay(std::shared_ptr<VideoPlay> v) { parserVideoPlay_ = std::move(v); }
    bool canChangeDefinition() const { return canChangeDefinition_; }
    void setCanChangeDefinition(bool on) { canChangeDefinition_ = on; }
    const std::string& currentDefinitionKey() const { return currentDefinitionKey_; }
    void setCurrentDefinitionKey(std::string k) { currentDefinitionKey_ = std::move(k); }
    std::shared_ptr<VideoInfo> videoInfo() const { return videoInfo_; }
    void setVideoInfo(std::shared_ptr<VideoInfo> v) { videoInfo_ = std::move(v); }
    std::shared_ptr<SiteInfo> currentSite() const { return currentSite_; }
    void setCurrentSite(std::shared_ptr<SiteInfo> s) { currentSite_ = std::move(s); }
    const std::vector<std::shared_ptr<SiteInfo>>& sites() const { return sites_; }
    void setSites(std::vector<std::shared_ptr<SiteInfo>> s) { sites_ = std::move(s); }
    const std::vector<std::string>& sitesTitle() const { return sitesTitle_; }
    void setSitesTitle(std::vector<std::string> t) { sitesTitle_ = std::move(t); }
    std::shared_ptr<platform::ui::View> view_header() const { return view_header_; }
    std::shared_ptr<platform::ui::Label> lb_source() const { return lb_source_; }
    std::shared_ptr<platform::ui::Button> btn_source() const { return btn_source_; }
    std::shared_ptr<platform::ui::Button> btn_definition() const { return btn_definition_; }
    std::shared_ptr<platform::ui::CollectionView> cv_submovies() const { return cv_submovies_; }
    std::shared_ptr<MultipleItemMenu> siteMenu() const { return siteMenu_; }
    std::shared_ptr<MultipleItemMenu> definitionMenu() const { return definitionMenu_; }

  private:
    void startPageSearch(const std::shared_ptr<VideoPlay>& episode);
    void showDefinitionName();
    // Lets go of everything that holds this screen or works for it: the menus (which keep their
    // delegate alive) and the finder's search.
    void leave();
    double screenWidth() const;

    std::vector<std::shared_ptr<VideoPlay>> subMovies_;
    std::shared_ptr<M3u8Parser> parser_;
    std::shared_ptr<VideoPlay> parserVideoPlay_;
    bool canChangeDefinition_ = false;
    std::string currentDefinitionKey_;
    std::shared_ptr<VideoInfo> videoInfo_;
    std::shared_ptr<SiteInfo> currentSite_;
    std::vector<std::shared_ptr<SiteInfo>> sites_;
    std::vector<std::string> sitesTitle_;
    std::shared_ptr<platform::ui::View> view_header_;
    std::shared_ptr<platform::ui::Label> lb_source_;
    std::shared_ptr<platform::ui::Button> btn_source_;
    std::shared_ptr<platform::ui::Button> btn_definition_;
    std::shared_ptr<platform::ui::CollectionView> cv_submovies_;
    std::shared_ptr<MultipleItemMenu> siteMenu_;
    std::shared_ptr<MultipleItemMenu> definitionMenu_;
};
