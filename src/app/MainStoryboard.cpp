/*
 * Registers the scenes of the storyboard "Main", each as a factory that builds a fresh screen on
 * every call, and the segues that tie a source screen and a segue identifier to a target scene,
 * pushed or presented modally. registerMainStoryboard makes "Root" the initial scene and ends by
 * calling the player and local-library registrations, so one call sets up the whole board.
 */
#include "app/MainStoryboard.h"

#include "download/LocalSubViewController.h"
#include "download/LocalViewController.h"
#include "download/VideoDownloadViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "playback/DetailViewController.h"
#include "playback/DetailWebViewController.h"
#include "playback/PlayerViewController.h"

using namespace platform::ui;

void registerMainStoryboard() {
    Storyboard::registerScene("Main", "Root", [] {
        // The root is a navigation controller whose first screen is MainViewController;
        // AppRunner::mainViewController finds it at the front of this stack.
        return NavigationController::create(ViewController::make<MainViewController>());
    });
    Storyboard::registerInitialScene("Main", "Root");
    Storyboard::registerScene("Main", "DetailView", [] { return ViewController::make<DetailViewController>(); });
    Storyboard::registerScene("Main", "WebView", [] { return ViewController::make<DetailWebViewController>(); });
    // Segue sources are class names, not scene identifiers: the main screen's scene is "Root", yet
    // its segues are registered under "MainViewController".
    Storyboard::registerSegue("MainViewController", "toDetail", "DetailView", SegueKind::Push);
    Storyboard::registerSegue("DetailViewController", "toWeb", "WebView", SegueKind::Push);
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
    // The one identifier "toPlay" is registered from three source screens, so each of them reaches
    // the same modal player scene by that name.
    for (const char* source : {"DetailViewController", "LocalSubViewController", "HistoryViewController"})
        Storyboard::registerSegue(source, "toPlay", "PlayerViewController", SegueKind::Modal);
}

void registerLocalLibraryScenes() {
    Storyboard::registerScene("Main", "LocalViewController", [] {
        // The title is set inside the factory, so every screen built from this scene carries it.
        auto screen = ViewController::make<LocalViewController>();
        screen->setTitle("本地视频");
        return screen;
    });
    Storyboard::registerSegue("MainViewController", "toLocal", "LocalViewController", SegueKind::Push);
    Storyboard::registerScene("Main", "LocalSubViewController",
                              [] { return ViewController::make<LocalSubViewController>(); });
    Storyboard::registerSegue("LocalViewController", "toLocalSub", "LocalSubViewController", SegueKind::Push);
}
