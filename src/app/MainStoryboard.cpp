#include "app/MainStoryboard.h"

#include "download/VideoDownloadViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

void PendingDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("详情");
    auto label = View::make<Label>(Rect(20, 120, view().frame().width() - 40, 30));
    label->setTextAlignment(TextAlignment::Center);
    label->setText("影片 " + vid_);
    view().addSubview(label);
}

void registerMainStoryboard() {
    Storyboard::registerScene("Main", "Root", [] {
        return NavigationController::create(ViewController::make<MainViewController>());
    });
    Storyboard::registerInitialScene("Main", "Root");
    Storyboard::registerScene("Main", "DetailViewController",
                              [] { return ViewController::make<PendingDetailViewController>(); });
    Storyboard::registerSegue("MainViewController", "toDetail", "DetailViewController", SegueKind::Push);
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
