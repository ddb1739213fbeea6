#include "app/MainStoryboard.h"

#include "browse/ChannelViewController.h"
#include "browse/DownloadCountSettingViewController.h"
#include "browse/HistoryViewController.h"
#include "browse/MoreViewController.h"
#include "browse/MyFavViewController.h"
#include "browse/SearchViewController.h"
#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "download/VideoDownloadViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "playback/DetailViewController.h"
#include "playback/DetailWebViewController.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

namespace {

void registerBrowseScenes() {
    MainViewController::setChannelPageFactory([](const std::optional<std::string>& apiUrl) {
        auto page = ViewController::make<ChannelViewController>();
        page->setApiUrl(apiUrl);
        return page;
    });
    Storyboard::registerScene("Main", "SearchViewController",
                              [] { return ViewController::make<SearchViewController>(); });
    Storyboard::registerScene("Main", "MoreViewController", [] { return ViewController::make<MoreViewController>(); });
    Storyboard::registerScene("Main", "HistoryViewController",
                              [] { return ViewController::make<HistoryViewController>(); });
    Storyboard::registerScene("Main", "MyFavViewController", [] { return ViewController::make<MyFavViewController>(); });
    Storyboard::registerScene("Main", "DownloadCountSettingViewController",
                              [] { return ViewController::make<DownloadCountSettingViewController>(); });
    Storyboard::registerSegue("MainViewController", "toSearch", "SearchViewController", SegueKind::Push);
    Storyboard::registerSegue("MainViewController", "toMore", "MoreViewController", SegueKind::Push);
    Storyboard::registerSegue("MoreViewController", "toLocal", "LocalViewController", SegueKind::Push);
    Storyboard::registerSegue("MoreViewController", "toHistory", "HistoryViewController", SegueKind::Push);
    Storyboard::registerSegue("MoreViewController", "toFav", "MyFavViewController", SegueKind::Push);
    Storyboard::registerSegue("MoreViewController", "toConfig", "DownloadCountSettingViewController",
                              SegueKind::Push);
    for (const char* source : {"SearchViewController", "MyFavViewController", "HistoryViewController"})
        Storyboard::registerSegue(source, "toDetail", "DetailView", SegueKind::Push);
}

} // namespace

void registerMainStoryboard() {
    Storyboard::registerScene("Main", "Root", [] {
        return NavigationController::create(ViewController::make<MainViewController>());
    });
    Storyboard::registerInitialScene("Main", "Root");
    Storyboard::registerScene("Main", "DetailView", [] { return ViewController::make<DetailViewController>(); });
    Storyboard::registerScene("Main", "WebView", [] { return ViewController::make<DetailWebViewController>(); });
    Storyboard::registerSegue("MainViewController", "toDetail", "DetailView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toWeb", "WebView", SegueKind::Push);
    registerBrowseScenes();
    Storyboard::registerScene("Main", "VideoDownloadViewController",
                              [] { return ViewController::make<VideoDownloadViewController>(); });
    Storyboard::registerSegue("DetailViewController", "toDownload", "VideoDownloadViewController",
                              SegueKind::Push);
    registerPlayerScene();
    registerLocalLibraryScenes();
}

void registerPlayerScene() {
    Storyboard::registerScene("Main", "PlayerViewController",
                              [] { return ViewController::make<PlayerViewController>(); });
    for (const char* source : {"DetailViewController", "LocalSubViewController", "HistoryViewController"})
        Storyboard::registerSegue(source, "toPlay", "PlayerViewController", SegueKind::Modal);
}

void registerLocalLibraryScenes() {
    Storyboard::registerScene("Main", "LocalViewController", [] {
        auto screen = ViewController::make<LocalViewController>();
        screen->setTitle("本地视频");
        return screen;
    });
    Storyboard::registerSegue("MainViewController", "toLocal", "LocalViewController", SegueKind::Push);
    Storyboard::registerScene("Main", "LocalSubViewController",
                              [] { return ViewController::make<LocalSubViewController>(); });
    Storyboard::registerSegue("LocalViewController", "toLocalSub", "LocalSubViewController", SegueKind::Push);
}
