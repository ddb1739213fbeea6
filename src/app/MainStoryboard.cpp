#include "app/MainStoryboard.h"

#include "core/VideoPlay.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "playback/DetailViewController.h"
#include "playback/DetailWebViewController.h"

using namespace platform::ui;

namespace {

void showLine(ViewController& screen, const std::string& text) {
    auto label = View::make<Label>(Rect(20, 120, screen.view().frame().width() - 40, 30));
    label->setTextAlignment(TextAlignment::Center);
    label->setText(text);
    screen.view().setBackgroundColor(Color::white());
    screen.view().addSubview(label);
}

} // namespace

void PendingPlayerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("播放");
    const auto& episode = handover_.videoPlay;
    showLine(*this, "播放 " + (episode ? episode->title().value_or("") : std::string()));
}

void PendingDownloadViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("下载");
    showLine(*this, "下载 " + std::to_string(handover_.sites.size()) + " 个来源");
}

void registerMainStoryboard() {
    Storyboard::registerScene("Main", "Root", [] {
        return NavigationController::create(ViewController::make<MainViewController>());
    });
    Storyboard::registerInitialScene("Main", "Root");
    Storyboard::registerScene("Main", "DetailView", [] { return ViewController::make<DetailViewController>(); });
    Storyboard::registerScene("Main", "WebView", [] { return ViewController::make<DetailWebViewController>(); });
    Storyboard::registerScene("Main", "PlayerView",
                              [] { return ViewController::make<PendingPlayerViewController>(); });
    Storyboard::registerScene("Main", "DownloadView",
                              [] { return ViewController::make<PendingDownloadViewController>(); });
    Storyboard::registerSegue("MainViewController", "toDetail", "DetailView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toPlay", "PlayerView", SegueKind::Modal);
    Storyboard::registerSegue("DetailViewController", "toDownload", "DownloadView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toWeb", "WebView", SegueKind::Push);
}
