#include "app/MainStoryboard.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "playback/DetailViewController.h"
#include "playback/DetailWebViewController.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

void PendingDownloadViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("下载");
    view().setBackgroundColor(Color::white());
    auto label = View::make<Label>(Rect(20, 120, view().frame().width() - 40, 30));
    label->setTextAlignment(TextAlignment::Center);
    label->setText("下载 " + std::to_string(handover_.sites.size()) + " 个来源");
    view().addSubview(label);
}

void registerMainStoryboard() {
    Storyboard::registerScene("Main", "Root", [] {
        return NavigationController::create(ViewController::make<MainViewController>());
    });
    Storyboard::registerInitialScene("Main", "Root");
    Storyboard::registerScene("Main", "DetailView", [] { return ViewController::make<DetailViewController>(); });
    Storyboard::registerScene("Main", "WebView", [] { return ViewController::make<DetailWebViewController>(); });
    Storyboard::registerScene("Main", "DownloadView",
                              [] { return ViewController::make<PendingDownloadViewController>(); });
    Storyboard::registerSegue("MainViewController", "toDetail", "DetailView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toDownload", "DownloadView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toWeb", "WebView", SegueKind::Push);
    registerPlayerScene();
}

void registerPlayerScene() {
    Storyboard::registerScene("Main", "PlayerViewController",
                              [] { return ViewController::make<PlayerViewController>(); });
    for (const char* source : {"DetailViewController", "LocalSubViewController", "HistoryViewController"})
        Storyboard::registerSegue(source, "toPlay", "PlayerViewController", SegueKind::Modal);
}
