#include "playback/DetailViewController.h"

#include "core/ApiResponse.h"
#include "core/Communication.h"
#include "core/PListHandle.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/widgets/NavBarOverlay.h"
#include "playback/DetailContent.h"

using namespace platform::ui;
using json = platform::Json;

DetailViewController::~DetailViewController() {
    // The grid may outlive the screen inside an animation or a cell: it must not call back.
    if (cv_submovies_) {
        cv_submovies_->setDataSource(nullptr);
        cv_submovies_->setDelegate(nullptr);
    }
    leave();
}

std::shared_ptr<DetailViewController> DetailViewController::self() {
    return std::static_pointer_cast<DetailViewController>(shared_from_this());
}

void DetailViewController::viewDidLoad() {
    setDarkNavBar(true);
    BaseViewController::viewDidLoad();
    setTitle("");
    viewSetup();
    // The client answers through a forwarder: a client holds its delegate strongly, and this
    // screen holds its client.
    comm_ = Communication::init(WeakRequestDelegate<DetailViewController>::to(self()));
    sites_.clear();
    sitesTitle_.clear();
    createAds();
    showMask(std::nullopt, false);
    loadData();
}

void DetailViewController::loadData() {
    const auto url = Communication::buildUrl("detail.php", 0);
    comm_->startRequestGet(url.value_or(""), std::string(kRequestKey), json{{"id", vid_}, {"mp", "1"}});
}

void DetailViewController::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) {
    if (comm.requestKey() != kRequestKey) return;
    if (!response || response->requestKey() != kRequestKey) {
        // A detail request that ends without a reply is a failed one: the mask must not stay.
        if (!videoInfo_) showFailure(false);
        return;
    }
    if (videoInfo_) return; // the detail is read once per screen
    hideMask();
    DetailContent content = DetailContent::fromData(response->data().value_or(json()));
    videoInfo_ = std::move(content.videoInfo);
    sites_ = std::move(content.sites);
    sitesTitle_ = std::move(content.sitesTitle);
    commentInfo_ = std::move(content.commentInfo);
    videoInfoValue();
    loadAds();
}

void DetailViewController::apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication& comm) {
    if (comm.requestKey() != kRequestKey || videoInfo_) return;
    showFailure(comm.apiRes() != nullptr);
}

void DetailViewController::showFailure(bool deleted) {
    hideMask();
    navigationItem().setRightBarButtonItems({});
    auto alert = deleted ? AlertView::create("该资源因版权或其他原因已经删除", "", nullptr, std::string("知道了"))
                         : AlertView::create("网络异常", "请稍后再试", nullptr, std::string("好"));
    alert->show();
}

void DetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        lastNavigation_ = std::static_pointer_cast<NavigationController>(nav->shared_from_this());
        // The bar itself turns clear, so that the overlay darkens what lies beneath it.
        nav->navigationBar().setBackgroundImage(Image::blank({1, 1}));
        platform::widgets::NavBarOverlay::setBackgroundColor(nav->navigationBar(), Color::rgba(0, 0, 0, 0.5));
        nav->navigationBar().setShadowImage(Image::blank({1, 1}));
    }
    isCollected_ = PListHandle::getValueByBlock(kFavoriteFile, [this](const json& entry) {
                       return entry.is_object() && entry.value("videoId", json()) == json(vid_);
                   }).has_value();
    changeBtnImage();
}

void DetailViewController::viewWillDisappear(bool animated) {
    // A screen popped off its stack has already left its navigation controller here.
    isBackDisappear_ = navigationController() == nullptr;
    auto nav = lastNavigation_.lock();
    BaseViewController::viewWillDisappear(animated);
    if (nav) {
        platform::widgets::NavBarOverlay::reset(nav->navigationBar());
        nav->navigationBar().setBackgroundImage(nullptr);
        nav->navigationBar().setShadowImage(nullptr);
    }
}

void DetailViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    if (isBackDisappear_) leave();
}

void DetailViewController::leave() {
    cvHeightTimer_.cancel();
    tipTimer_.cancel();
    if (comm_) {
        comm_->cancelRequest();
        comm_->setRequestDelegate(nullptr);
    }
    // Reminder posts already started are the person's: they go on without the screen.
    reminderPosts_.reset();
    if (siteMenu_) {
        siteMenu_->setDelegate(nullptr);
        siteMenu_->removeFromSuperview();
        siteMenu_.reset();
    }
    if (ratingPrompt_) {
        ratingPrompt_->setDelegate(nullptr);
        ratingPrompt_.reset();
    }
    leaveAds();
}
