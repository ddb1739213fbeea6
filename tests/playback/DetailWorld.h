// What every detail-screen fixture sets up before its first screen: a data folder with the
// database and the favourites file, the operator's script bases, a phone on Wi-Fi, a fresh
// application with the storyboard, and a window whose root is a navigation controller.
#pragma once

#include "app/MainStoryboard.h"
#include "core/AppState.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "demo-operator/DemoOperator.h"
#include "frame/BaseViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "playback/DetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace support {

inline void openDetailWorld(const DemoOperator& op, const std::string& dataDir,
                            platform::ui::Window& window,
                            std::shared_ptr<BaseViewController>& root) {
    using namespace platform::ui;
    ASSERT_TRUE(platform::Paths::setDataDir(dataDir));
    SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
    PListHandle::createPListFile(DetailViewController::kFavoriteFile, PListHandle::List);
    AppState::shared().setFrontend_base(op.configBase());
    AppState::shared().setBackend_base(op.backendBase());
    platform::Device::current().setIdiom(platform::Idiom::Phone);
    platform::Device::current().setScreenSize({320, 568});
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
    Application::sharedApplication().reset();
    registerMainStoryboard();
    root = ViewController::make<BaseViewController>();
    window.setRootViewController(NavigationController::create(root));
    window.makeKeyAndVisible();
    window.layoutIfNeeded();
}

}  // namespace support
